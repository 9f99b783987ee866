/*
 * Decides which typed Value a scalar becomes from its text, its style and its tag. An untagged
 * plain scalar runs through a fixed chain of tests, null, boolean, integer, float, and stays text
 * when none matches; an untagged scalar in another style is text at once. A tag from the yaml.org
 * set runs just the test for its type, and the result is wrapped as Tagged when the text does not
 * fit. The tests take views of the text, so the string is moved into the Value only after the last
 * of them.
 */
#include "core/yaml/scalar.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace yaml {
namespace {

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_null_text(std::string_view t) { return t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL"; }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than both bases in use, so parse_digits turns the character down.
  return 99;
}

// Digits in `base`, all of them valid and at least one; false on overflow of 64 bits.
bool parse_digits(std::string_view digits, unsigned base, std::uint64_t& out, bool& overflow) {
  overflow = false;
  if (digits.empty()) return false;
  std::uint64_t v = 0;
  for (char c : digits) {
    int d = digit_value(c);
    if (d >= static_cast<int>(base)) return false;
    // Tested before the multiplication, which would wrap. In base 10 with v = 1844674407370955161,
    // a digit 5 gives exactly the 64-bit maximum and passes, while 6 sets the flag. The loop goes
    // on so that a bad character further along still gives false; a caller must look at overflow
    // before it uses out.
    if (v > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / base) overflow = true;
    v = v * base + static_cast<unsigned>(d);
  }
  out = v;
  return true;
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_float_text(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  std::size_t int_digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  bool dot = false;
  if (i < t.size() && t[i] == '.') {
    dot = true;
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++frac_digits;
  }
  // `5.` and `.5` pass; a lone `.`, a lone sign and the empty text do not.
  if (int_digits == 0 && (!dot || frac_digits == 0)) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == t.size();
}

bool resolve_bool(std::string_view t, bool& out) {
  if (t == "true" || t == "True" || t == "TRUE") return out = true, true;
  if (t == "false" || t == "False" || t == "FALSE") return out = false, true;
  return false;
}

// Writes to v only when it returns true, so resolve_float can be tried next on the same Value. The
// 0o and 0x prefixes are looked for before any sign is taken off, so `-0x1F` ends up as text. A
// leading zero alone changes nothing: `010` is decimal 10.
bool resolve_int(std::string_view t, Value& v) {
  bool overflow = false;
  std::uint64_t m = 0;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'o' || t[1] == 'x')) {
    // Octal and hexadecimal beyond 64 bits are not numbers we can hold: they stay text.
    if (!parse_digits(t.substr(2), t[1] == 'o' ? 8 : 16, m, overflow) || overflow) return false;
    v.kind = Value::Kind::Int;
    v.magnitude = m;
    return true;
  }
  std::string_view digits = t;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (!parse_digits(digits, 10, m, overflow)) return false;
  if (overflow) {
    // A decimal integer past 64 bits still reads, as the nearest float.
    v.kind = Value::Kind::Float;
    // The sign goes into number here, since t still has it; negative stays false for floats. The
    // copy gives strtod the terminating null that a view lacks.
    v.number = std::strtod(std::string(t).c_str(), nullptr);
    return true;
  }
  v.kind = Value::Kind::Int;
  // Zero carries no sign: `-0` gives magnitude 0 with negative false.
  v.negative = negative && m != 0;
  v.magnitude = m;
  return true;
}

bool resolve_float(std::string_view t, Value& v) {
  std::string_view body = t;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    v.kind = Value::Kind::Float;
    v.number = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  // Compared with the sign still on, unlike infinity, so `-.nan` is text.
  if (t == ".nan" || t == ".NaN" || t == ".NAN") {
    v.kind = Value::Kind::Float;
    v.number = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // strtod alone would also take `inf`, hexadecimal floats or just the number at the front of
  // `1.5abc`.
  if (!is_float_text(t)) return false;
  v.kind = Value::Kind::Float;
  // The text matched the core pattern, so strtod reads all of it (the C locale is never changed).
  v.number = std::strtod(std::string(t).c_str(), nullptr);
  return true;
}

Value text_value(std::string text, ScalarStyle style, Mark mark) {
  Value v;
  v.kind = Value::Kind::Text;
  v.style = style;
  v.mark = mark;
  v.text = std::move(text);
  return v;
}

}  // namespace

Value resolve_plain(std::string text, Mark mark) {
  Value v;
  v.mark = mark;
  v.style = ScalarStyle::Plain;
  bool b = false;
  if (is_null_text(text)) {
    v.kind = Value::Kind::Null;
    v.empty_plain = text.empty();
  } else if (resolve_bool(text, b)) {
    v.kind = Value::Kind::Bool;
    // Integer comes before float because the float pattern also matches `12`.
    v.boolean = b;
  } else if (!resolve_int(text, v) && !resolve_float(text, v)) {
    v.kind = Value::Kind::Text;
  }
  v.text = std::move(text);
  return v;
}

// Must try the same tests in the same order as resolve_plain, or the two would disagree on a text.
// The null test also catches the empty text, which front() below could not take.
Value::Kind plain_kind(std::string_view text) {
  if (is_null_text(text)) return Value::Kind::Null;
  bool b = false;
  if (resolve_bool(text, b)) return Value::Kind::Bool;
  // Every number starts with a digit, a sign or a dot: a word such as an application's name is a
  // text without a Value made and dropped to find that out.
  char first = text.front();
  if (!is_digit(first) && first != '-' && first != '+' && first != '.') return Value::Kind::Text;
  Value v;
  // The kind is read from v because resolve_int itself gives Float for a decimal past 64 bits.
  if (resolve_int(text, v) || resolve_float(text, v)) return v.kind;
  return Value::Kind::Text;
}

Value resolve_scalar(std::string text, ScalarStyle style, std::string_view tag, Mark mark) {
  if (tag.empty()) {
    if (style == ScalarStyle::Plain) return resolve_plain(std::move(text), mark);
    return text_value(std::move(text), style, mark);
  }
  // The non-specific tag `!` and !!str make any scalar text.
  if (tag == "!" || tag == std::string(kTagPrefix) + "str") return text_value(std::move(text), style, mark);
  // The style is not asked about here: `!!int "5"` is the integer 5 although it is quoted.
  if (tag.substr(0, kTagPrefix.size()) == kTagPrefix) {
    std::string_view type = tag.substr(kTagPrefix.size());
    Value v;
    v.mark = mark;
    v.style = style;
    bool b = false;
    bool fits = false;
    if (type == "null") {
      fits = is_null_text(text);
      v.kind = Value::Kind::Null;
    } else if (type == "bool") {
      fits = resolve_bool(text, b);
      v.kind = Value::Kind::Bool;
      v.boolean = b;
    } else if (type == "int") {
      // A decimal past 64 bits comes back as Float, which does not fit !!int, so it ends up Tagged
      // around that float.
      fits = resolve_int(text, v) && v.kind == Value::Kind::Int;
    } else if (type == "float") {
      fits = resolve_int(text, v) || resolve_float(text, v);
      // `!!float 5` was read as an integer and becomes 5.0, and `!!float 0x10` becomes 16.0. The
      // integer fields are reset so that only number holds the value.
      if (fits && v.kind == Value::Kind::Int) {
        double d = static_cast<double>(v.magnitude);
        v.kind = Value::Kind::Float;
        v.number = v.negative ? -d : d;
        v.negative = false;
        v.magnitude = 0;
      }
    }
    if (fits) {
      v.text = std::move(text);
      return v;
    }
  }
  // Any other tag, or a yaml.org tag its text does not fit, is kept around the untagged reading.
  Value tagged;
  tagged.kind = Value::Kind::Tagged;
  tagged.text = std::string(tag);
  tagged.mark = mark;
  // `!!int abc` gives a Tagged value whose text is the full tag and whose one item is the text
  // `abc`.
  tagged.items.push_back(style == ScalarStyle::Plain ? resolve_plain(std::move(text), mark)
                                                     : text_value(std::move(text), style, mark));
  return tagged;
}

}  // namespace yaml
