// A generic YAML value as the configuration reader hands it on: what a `vars:` entry, a `size:` or a
// `when:` value, or a set-aside context entry holds before it is typed. Plain scalars are resolved by
// the YAML 1.2 core schema; quoted scalars are always text. Every value knows where it stood.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace yaml {

struct Mark {
  std::uint32_t line = 1;    // counted from 1
  std::uint32_t column = 1;  // counted from 1
};

enum class ScalarStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

struct Value {
  enum class Kind : std::uint8_t { Null, Bool, Int, Float, Text, Sequence, Mapping, Tagged };

  // The small fields first, packed together: a configuration holds many values at once.
  Kind kind = Kind::Null;
  bool boolean = false;
  // Integers keep their sign apart so that the whole unsigned 64-bit range reads.
  bool negative = false;
  ScalarStyle style = ScalarStyle::Plain;
  bool empty_plain = false;  // a plain scalar with nothing written (`key:` with no value)
  Mark mark;
  std::uint64_t magnitude = 0;
  double number = 0;
  // A text's value; for every scalar also its raw text as written; for Tagged the tag as written,
  // the value being items[0].
  std::string text;
  std::vector<Value> items;                        // Sequence, or Tagged's one value
  std::vector<std::pair<Value, Value>> entries;    // Mapping, in file order

  // Declared here and defaulted below the class: clang with libstdc++ cannot otherwise form
  // std::pair<Value, Value> inside Value's own definition.
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  bool is_scalar() const {
    return kind != Kind::Sequence && kind != Kind::Mapping && kind != Kind::Tagged;
  }
};

inline Value::Value() = default;
inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;

}  // namespace yaml
