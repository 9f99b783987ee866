// The JSON writer: compact objects with keys in ascending byte order, numbers in the shortest form
// that reads back to the same value (a float always with a fraction or an exponent), and a pretty
// form with two-space indentation for command replies. Reading is core/json/read.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace json {

struct Value;
using Array = std::vector<Value>;
// std::map orders keys by std::string's operator<, which is byte order.
using Object = std::map<std::string, Value>;

struct Value {
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> v;

  Value() : v(nullptr) {}
  Value(std::nullptr_t) : v(nullptr) {}
  Value(bool b) : v(b) {}
  Value(int i) : v(std::int64_t{i}) {}
  Value(long i) : v(std::int64_t{i}) {}
  Value(long long i) : v(std::int64_t{i}) {}
  Value(unsigned u) : v(std::uint64_t{u}) {}
  Value(unsigned long u) : v(std::uint64_t{u}) {}
  Value(unsigned long long u) : v(std::uint64_t{u}) {}
  Value(double d) : v(d) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(std::string_view s) : v(std::string(s)) {}
  Value(Array a) : v(std::move(a)) {}
  Value(Object o) : v(std::move(o)) {}
};

// Compact form: no white space at all.
std::string write(const Value& value);

// Pretty form: two-space indentation, ": " after keys, empty containers as [] and {}.
std::string write_pretty(const Value& value);

// Appends the pretty form of `value` as it reads when nested `depth` levels deep in a larger pretty
// form, so that a long array can be written one element at a time.
void append_pretty(std::string& out, const Value& value, int depth);

// Appends `text` as a JSON string literal (with quotes); ill-formed UTF-8 becomes U+FFFD. Control
// characters are escaped as \n, \t, \r, \b, \f or \u00XX; other characters, non-ASCII included,
// are written as they are.
void append_string(std::string& out, std::string_view text);

// The shortest text that reads back to `d`, always with a fraction or an exponent ("1.0", "1e+21");
// non-finite values, which JSON cannot hold, are written as null.
std::string format_double(double d);

}  // namespace json
