// Reader of the vault file. A small JSON reader that maps straight onto the records, so that every
// failure can say which field or record it was reading and where in the text it stopped.
#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <limits>

#include "core/json/write.h"
#include "core/text/utf8.h"
#include "core/vault/file.h"

namespace vault {
namespace {

// Unknown keys may hold any JSON; deeper nesting than this is refused instead of exhausting the stack.
constexpr int kMaxDepth = 128;

// Thrown from any depth of Reader and caught in parse_file, which turns the byte offset into a
// line and column.
struct ParseError {
  std::string message;
  std::size_t at;  // bytes consumed when the reader stopped
};

// Recursive-descent reader over one text, used for a single read_file call. `pos_` is the next
// unread byte, and each read function leaves it just past what it read. Errors are thrown, so no
// function returns a partial result and `depth_` needs no repair after a failure.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  VaultFile read_file() {
    VaultFile file;
    // The case numbers are positions in the name list below, so the two must keep the same order
    // and the count must match. The array form uses the same positions without any names.
    read_struct("VaultFile", 5, [&](std::size_t i) {
      switch (i) {
        case 0: file.version = read_unsigned(); break;
        case 1: file.kdf = read_kdf(); break;
        case 2: file.salt = read_text(); break;
        case 3: file.wrapped_key = read_sealed(); break;
        case 4: file.entries = read_entries(); break;
      }
    }, {"version", "kdf", "salt", "wrapped_key", "entries"}, 0);
    skip_ws();
    // One value makes up the file; after it, white space alone is accepted.
    if (pos_ < s_.size()) fail_here_next("trailing characters");
    return file;
  }

 private:
  // ---- records ----

  // Reads a record in its object form (keys matched exactly, unknown keys skipped, duplicates and
  // missing fields refused) or its array form (exactly `count` values in field order). Fields
  // whose bit is set in `optional` may be missing from the object form.
  template <class ReadField>
  void read_struct(std::string_view name, std::size_t count, ReadField read_field,
                   std::initializer_list<std::string_view> fields, unsigned optional) {
    char c = peek_value();
    if (c == '[') {
      enter();
      ++pos_;
      std::size_t n = 0;
      if (peek() == ']') {
        ++pos_;
      } else {
        for (;;) {
          // Surplus values are still read and counted so that the message can give the real
          // length: [1,2,3,4] for KdfParams reports 4. The optional mask plays no part in this
          // form, so an Entry array needs both values.
          if (n < count) read_field(n); else skip_value();
          ++n;
          if (list_next()) continue;
          break;
        }
      }
      leave();
      if (n != count) fail_here(fmt::format("invalid length {}, expected struct {} with {} elements", n, name, count));
      return;
    }
    if (c != '{') type_error(fmt::format("struct {}", name));
    enter();
    ++pos_;
    // Bit i is set once field i has been read; this finds duplicates now and missing fields after
    // the closing brace.
    unsigned seen = 0;
    if (peek() == '}') {
      ++pos_;
    } else {
      for (;;) {
        std::string key = read_key();
        std::size_t index = 0;
        for (auto field : fields) {
          if (field == key) break;
          ++index;
        }
        // The list holds `count` names, so an index equal to `count` means that no name matched.
        if (index < count) {
          if (seen & (1u << index)) fail_here(fmt::format("duplicate field `{}`", key));
          seen |= 1u << index;
          expect_colon();
          read_field(index);
        } else {
          expect_colon();
          skip_value();
        }
        if (object_next()) continue;
        break;
      }
    }
    leave();
    std::size_t index = 0;
    // Reports the first gap in field order, whatever order the keys had in the text.
    for (auto field : fields) {
      if (!(seen & (1u << index)) && !(optional & (1u << index))) {
        fail_here(fmt::format("missing field `{}`", field));
      }
      ++index;
    }
  }

  // All three fields are required in both forms, so the defaults of KdfParams do not survive a
  // successful read.
  KdfParams read_kdf() {
    KdfParams kdf;
    read_struct("KdfParams", 3, [&](std::size_t i) {
      std::uint32_t v = read_unsigned();
      if (i == 0) kdf.m_kib = v; else if (i == 1) kdf.t = v; else kdf.p = v;
    }, {"m_kib", "t", "p"}, 0);
    return kdf;
  }

  Sealed read_sealed() {
    Sealed sealed;
    read_struct("Sealed", 2, [&](std::size_t i) { (i == 0 ? sealed.nonce : sealed.ct) = read_text(); },
                {"nonce", "ct"}, 0);
    return sealed;
  }

  Entry read_entry() {
    Entry entry;
    // Only `sealed`, bit 1 of the mask, may be left out. A missing field and an explicit null both
    // leave it empty, which makes the entry a tombstone.
    read_struct("Entry", 2, [&](std::size_t i) {
      if (i == 0) {
        entry.updated_at = read_signed();
      } else if (peek_value() == 'n') {
        read_literal("null");
        entry.sealed.reset();
      } else {
        entry.sealed = read_sealed();
      }
    }, {"updated_at", "sealed"}, 1u << 1);
    return entry;
  }

  std::map<std::string, Entry> read_entries() {
    std::map<std::string, Entry> entries;
    // Unlike the records, this has no array form, since the names exist only as keys.
    if (peek_value() != '{') type_error("a map");
    enter();
    ++pos_;
    if (peek() == '}') {
      ++pos_;
    } else {
      for (;;) {
        std::string name = read_key();
        expect_colon();
        entries[name] = read_entry();  // a name given twice keeps the later entry
        if (object_next()) continue;
        break;
      }
    }
    leave();
    return entries;
  }

  // ---- scalars ----

  std::uint32_t read_unsigned() {
    auto [token, integer] = number_or_type_error("u32");
    std::uint32_t v = 0;
    // from_chars takes no minus sign for an unsigned type, so -1 fails here just as 4294967296
    // does, and both are reported as an invalid value below.
    auto r = std::from_chars(token.data(), token.data() + token.size(), v);
    // Tested before the conversion result, because 3.5 would stop from_chars at the dot and be
    // reported as a bad integer. 3.0 is refused too.
    if (!integer) fail_here(fmt::format("invalid type: floating point `{}`, expected u32", token));
    if (r.ec != std::errc() || r.ptr != token.data() + token.size()) {
      fail_here(fmt::format("invalid value: integer `{}`, expected u32", token));
    }
    return v;
  }

  std::int64_t read_signed() {
    auto [token, integer] = number_or_type_error("i64");
    if (!integer) fail_here(fmt::format("invalid type: floating point `{}`, expected i64", token));
    std::int64_t v = 0;
    auto r = std::from_chars(token.data(), token.data() + token.size(), v);
    if (r.ec != std::errc() || r.ptr != token.data() + token.size()) {
      fail_here(fmt::format("invalid value: integer `{}`, expected i64", token));
    }
    return v;
  }

  // Checks the first character because read_number relies on standing on a digit or a minus sign.
  std::pair<std::string_view, bool> number_or_type_error(std::string_view expected) {
    char c = peek_value();
    if (c != '-' && !(c >= '0' && c <= '9')) type_error(expected);
    return read_number();
  }

  std::string read_text() {
    if (peek_value() != '"') type_error("a string");
    return read_string();
  }

  // ---- JSON tokens ----

  static bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  void skip_ws() {
    while (pos_ < s_.size() && is_ws(s_[pos_])) ++pos_;
  }

  // Next character after white space, '\0' at the end (never consumed).
  char peek() {
    skip_ws();
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }

  char peek_value() {
    skip_ws();
    // Running out of text is an error here, so the character returned is one that really stands in
    // the text.
    if (pos_ >= s_.size()) fail_at_end("EOF while parsing a value");
    return s_[pos_];
  }

  void enter() {
    // Called before the bracket is consumed, so the error points at the bracket itself. 128 open
    // levels are accepted and the next one is refused; the file's outer object counts as the
    // first.
    if (++depth_ > kMaxDepth) fail_here_next("recursion limit exceeded");
  }
  void leave() { --depth_; }

  // After a list element: true when a ',' follows, false after the closing ']'.
  bool list_next() {
    char c = peek();
    // Decided by position, not by `c`: peek also gives '\0' for a NUL byte that stands in the
    // text.
    if (pos_ >= s_.size()) fail_at_end("EOF while parsing a list");
    ++pos_;
    if (c == ']') return false;
    if (c != ',') fail_here("expected `,` or `]`");
    // Looks past the comma without consuming the bracket, so callers may take true to mean that
    // another element has to follow.
    if (peek() == ']') fail_here_next("trailing comma");
    return true;
  }

  bool object_next() {
    char c = peek();
    if (pos_ >= s_.size()) fail_at_end("EOF while parsing an object");
    ++pos_;
    if (c == '}') return false;
    if (c != ',') fail_here("expected `,` or `}`");
    if (peek() == '}') fail_here_next("trailing comma");
    return true;
  }

  std::string read_key() {
    char c = peek();
    if (pos_ >= s_.size()) fail_at_end("EOF while parsing an object");
    // Also catches unquoted keys, and guarantees read_string the opening quote that it steps over
    // unchecked.
    if (c != '"') fail_here_next("key must be a string");
    return read_string();
  }

  void expect_colon() {
    char c = peek();
    if (pos_ >= s_.size()) fail_at_end("EOF while parsing an object");
    ++pos_;
    if (c != ':') fail_here("expected `:`");
  }

  void read_literal(std::string_view word) {
    for (char w : word) {
      if (pos_ >= s_.size()) fail_at_end("EOF while parsing a value");
      // The byte is consumed before it is compared, so the error falls on the first wrong letter.
      // Text following the word is left to the caller: "nullx" reads as null and fails at the x.
      if (s_[pos_++] != w) fail_here("expected value");
    }
  }

  // A number token as written and whether it is an integer (no fraction, no exponent).
  std::pair<std::string_view, bool> read_number() {
    std::size_t start = pos_;
    bool integer = true;
    auto digit = [&] { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
    auto digits = [&] {
      if (!digit()) {
        if (pos_ >= s_.size()) fail_at_end("EOF while parsing a value");
        fail_here_next("invalid number");
      }
      while (digit()) ++pos_;
    };
    if (s_[pos_] == '-') ++pos_;
    // A leading zero ends the integer part. In 012 the token is "0", and the 1 is then refused by
    // whatever reads next.
    if (pos_ < s_.size() && s_[pos_] == '0') {
      ++pos_;
    } else {
      digits();
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      integer = false;
      ++pos_;
      // At least one digit has to follow the dot, so "1." is an error; the exponent below has the
      // same rule.
      digits();
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integer = false;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      digits();
    }
    // The token is a view into the text, not a copy, and keeps the spelling for error messages.
    return {s_.substr(start, pos_ - start), integer};
  }

  unsigned read_hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= s_.size()) fail_at_end("EOF while parsing a string");
      char c = s_[pos_++];
      // Each digit shifts the earlier ones up by four bits: "00e9" becomes 0xE9.
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else fail_here("invalid escape");
    }
    return v;
  }

  std::string read_string() {
    ++pos_;  // the opening quote
    std::string out;
    // `run` marks the start of the plain bytes not yet copied. They are appended in one piece when
    // an escape or the closing quote ends the run.
    std::size_t run = pos_;
    auto flush = [&] {
      std::string_view raw = s_.substr(run, pos_ - run);
      // Checking run by run is enough: quotes and backslashes are ASCII and cannot occur inside a
      // multi-byte character, so no valid character is split between runs. The error position is
      // the end of the run, not the bad byte.
      if (!utf8::is_valid(raw)) fail_here("invalid UTF-8 in string");
      out.append(raw);
    };
    for (;;) {
      if (pos_ >= s_.size()) fail_at_end("EOF while parsing a string");
      char c = s_[pos_];
      if (c == '"') {
        flush();
        ++pos_;
        return out;
      }
      // Without the cast, bytes from 0x80 up would be negative where char is signed and would
      // count as control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        ++pos_;
        fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c != '\\') {
        ++pos_;
        continue;
      }
      flush();
      ++pos_;
      if (pos_ >= s_.size()) fail_at_end("EOF while parsing a string");
      char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = read_hex4();
          // A low half is legal only after a high half, where the code below consumes it; met
          // first, it has no partner.
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail_here("lone trailing surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') {
              fail_here("lone leading surrogate in hex escape");
            }
            pos_ += 2;
            unsigned low = read_hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail_here("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          utf8::append(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          fail_here("invalid escape");
      }
      // The next run begins after the whole escape, so its raw spelling is not copied as well.
      run = pos_;
    }
  }

  // Discards a value but parses it in full with the routines used for known fields, so bad syntax
  // under an unknown key still fails the file. Nesting is bounded by enter, as this function calls
  // itself.
  void skip_value() {
    char c = peek_value();
    switch (c) {
      case '"': read_string(); return;
      case 't': read_literal("true"); return;
      case 'f': read_literal("false"); return;
      case 'n': read_literal("null"); return;
      case '[':
        enter();
        ++pos_;
        if (peek() == ']') {
          ++pos_;
        } else {
          // The empty list was handled above, so a value has to come before the first separator.
          do skip_value(); while (list_next());
        }
        leave();
        return;
      case '{':
        enter();
        ++pos_;
        if (peek() == '}') {
          ++pos_;
        } else {
          do {
            read_key();
            expect_colon();
            skip_value();
          } while (object_next());
        }
        leave();
        return;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          read_number();
          return;
        }
        fail_here_next("expected value");
    }
  }

  // Names what stands where a value of another type was expected, then fails.
  [[noreturn]] void type_error(std::string_view expected) {
    // Scalars are read to their end before failing, so the position falls after them and a
    // malformed one reports its own error instead. Arrays and objects are named from the opening
    // bracket alone.
    char c = peek_value();
    std::string found;
    if (c == '"') {
      std::string text = read_string();
      found = "string ";
      json::append_string(found, text);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      auto [token, integer] = read_number();
      found = fmt::format("{} `{}`", integer ? "integer" : "floating point", token);
    } else if (c == 't') {
      read_literal("true");
      found = "boolean `true`";
    } else if (c == 'f') {
      read_literal("false");
      found = "boolean `false`";
    } else if (c == 'n') {
      read_literal("null");
      found = "null";
    } else if (c == '[') {
      ++pos_;
      found = "sequence";
    } else if (c == '{') {
      ++pos_;
      found = "map";
    } else {
      // No JSON value begins with this character, so it is a syntax error and not a type mismatch.
      fail_here_next("expected value");
    }
    fail_here(fmt::format("invalid type: {}, expected {}", found, expected));
  }

  // The reader stopped after what it consumed so far.
  [[noreturn]] void fail_here(std::string message) { throw ParseError{std::move(message), pos_}; }
  // The reader stopped on the character it was looking at.
  [[noreturn]] void fail_here_next(std::string message) {
    // Counts the current character as consumed, which makes the column that of the character
    // itself; at the end of the text there is none to count.
    throw ParseError{std::move(message), pos_ < s_.size() ? pos_ + 1 : pos_};
  }
  [[noreturn]] void fail_at_end(std::string message) { throw ParseError{std::move(message), s_.size()}; }

  // A view, so the text has to outlive the reader and the tokens it hands out.
  std::string_view s_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

// Reader's exceptions stop here and become NotValid, so callers see a Result for bad text and for
// memory running out alike.
qm::Result<VaultFile, VaultError> parse_file(std::string_view text) {
  try {
    return Reader(text).read_file();
  } catch (const ParseError& e) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < e.at && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return qm::fail(VaultError::not_valid(fmt::format("{} at line {} column {}", e.message, line, e.at - line_start)));
  } catch (const std::bad_alloc&) {
    return qm::fail(VaultError::not_valid("out of memory"));
  }
}

}  // namespace vault
