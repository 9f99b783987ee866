/*
 * Writes a Value tree as JSON text by appending to a single string. write_value picks the form for
 * the held type and, for arrays and objects, goes through write_seq, which calls back into it for
 * each element one level deeper. Compact and pretty output take the same path and differ only in
 * the `pretty` flag.
 */
#include "core/json/write.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/text/utf8.h"

namespace json {

void append_string(std::string& out, std::string_view text) {
  // JSON text is UTF-8: ill-formed bytes are written as U+FFFD rather than passed through.
  std::string repaired;
  if (!utf8::is_valid(text)) {
    // `repaired` lives outside this block because `text` views it until the end of the function.
    repaired = utf8::lossy(text);
    text = repaired;
  }
  out.push_back('"');
  // Runs that need no escape are copied whole: most of a listing's text is plain.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
    // escaped as control characters.
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the pending run, then restarts it after the escaped character. For ab"c, the quote at
    // i = 2 flushes "ab" and sets `plain` to 3; the append after the loop adds "c".
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out.push_back('"');
}

std::string format_double(double d) {
  if (!std::isfinite(d)) return "null";
  // Zero is settled here, keeping its sign.
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
  // Shortest round-trip digits first, then laid out: plain decimals for exponents that stay short,
  // scientific notation (no '+', no leading zeros) beyond them.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string out;
  std::size_t pos = 0;
  if (sci[0] == '-') {
    out.push_back('-');
    pos = 1;
  }
  std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t i = pos; i < e; ++i)
    if (sci[i] != '.') digits.push_back(sci[i]);
  // atoi takes the sign and leading zeros that to_chars writes: "+03" gives 3.
  int exp10 = std::atoi(sci.c_str() + e + 1);  // value = d.ddd × 10^exp10
  int length = static_cast<int>(digits.size());
  // For 1234.5 the digits are "12345" and exp10 is 3, so kk is 4 and k is -1: the point falls
  // inside the digits, after the fourth.
  int kk = exp10 + 1;         // 10^(kk-1) <= |d| < 10^kk
  int k = kk - length;        // exponent of the last digit
  if (k >= 0 && kk <= 16) {
    // 1500 has digits "15", kk = 4 and k = 2, giving "1500.0". The limit on kk makes 1e15 the last
    // power of ten written out; the next is "1e16".
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.00012 has digits "12" and kk = -3, so three zeros follow the point. 1e-5 (kk = -4) still
    // comes here, 1e-6 does not.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    // A lone digit gets no point, as in "1e-6"; more digits give "1.5e-7".
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out += std::to_string(kk - 1);
  }
  return out;
}

namespace {

void write_value(std::string& out, const Value& value, int indent, bool pretty);

void newline(std::string& out, int indent) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(indent) * 2, ' ');
}

// `each` writes only the item itself; commas, line breaks and brackets are placed here.
template <class Seq, class Each>
void write_seq(std::string& out, const Seq& seq, char open, char close, int indent, bool pretty,
               Each each) {
  out.push_back(open);
  bool first = true;
  for (const auto& item : seq) {
    if (!first) out.push_back(',');
    first = false;
    if (pretty) newline(out, indent + 1);
    each(item);
  }
  // Skipped for an empty sequence, so that it stays [] or {} in pretty form too.
  if (pretty && !seq.empty()) newline(out, indent);
  out.push_back(close);
}

void write_value(std::string& out, const Value& value, int indent, bool pretty) {
  struct Visitor {
    std::string& out;
    int indent;
    bool pretty;
    void operator()(std::nullptr_t) { out += "null"; }
    void operator()(bool b) { out += b ? "true" : "false"; }
    void operator()(std::int64_t i) { out += std::to_string(i); }
    void operator()(std::uint64_t u) { out += std::to_string(u); }
    void operator()(double d) { out += format_double(d); }
    void operator()(const std::string& s) { append_string(out, s); }
    void operator()(const Array& a) {
      write_seq(out, a, '[', ']', indent, pretty,
                [&](const Value& v) { write_value(out, v, indent + 1, pretty); });
    }
    void operator()(const Object& o) {
      write_seq(out, o, '{', '}', indent, pretty, [&](const auto& kv) {
        append_string(out, kv.first);
        out += pretty ? ": " : ":";
        write_value(out, kv.second, indent + 1, pretty);
      });
    }
  };
  std::visit(Visitor{out, indent, pretty}, value.v);
}

}  // namespace

std::string write(const Value& value) {
  std::string out;
  write_value(out, value, 0, false);
  return out;
}

std::string write_pretty(const Value& value) {
  std::string out;
  write_value(out, value, 0, true);
  return out;
}

// `depth` indents only the lines after the first; the caller places the opening one. At depth 1 an
// object's members get four spaces and its closing brace two.
void append_pretty(std::string& out, const Value& value, int depth) { write_value(out, value, depth, true); }

}  // namespace json
