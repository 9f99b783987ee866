// ConfigError: why a configuration did not load, build or compile. Nine kinds, each with the text
// the user sees; loading, the template parser, variable expansion and the compiler all raise it.
#pragma once

#include <string>

#include "core/template/error.h"

namespace config {

struct ConfigError {
  enum class Kind {
    Msg,              // a = context, b = message
    Read,             // a = path, b = error
    InvalidKeys,      // a = keys
    DuplicateKeys,    // a = keys
    UnknownProvider,  // a = name, b = context
    VariableCycle,    // a = chain
    IncludeCycle,     // a = path
    ChordError,       // a = keys, b = message
    Unterminated,     // a = text
  };
  Kind kind = Kind::Msg;
  std::string a;
  std::string b;

  ConfigError() = default;
  ConfigError(Kind k, std::string first, std::string second) : kind(k), a(std::move(first)), b(std::move(second)) {}
  // The template parser's and variable expansion's failures, with the same text. The two bounds
  // of expansion have no kind of their own and read as messages about the variables.
  explicit ConfigError(template_::TemplateError e) {
    using T = template_::TemplateError::Kind;
    switch (e.kind) {
      case T::Unterminated: *this = unterminated(std::move(e.a)); return;
      case T::UnknownProvider: *this = unknown_provider(std::move(e.a), std::move(e.b)); return;
      case T::VariableCycle: *this = variable_cycle(std::move(e.a)); return;
      case T::VariableDepth:
      case T::VariableSize: {
        std::string text = e.message();
        *this = msg("vars", text.substr(text.find(": ") + 2));
        return;
      }
    }
  }

  static ConfigError msg(std::string context, std::string message) { return {Kind::Msg, std::move(context), std::move(message)}; }
  static ConfigError read(std::string path, std::string error) { return {Kind::Read, std::move(path), std::move(error)}; }
  static ConfigError invalid_keys(std::string keys) { return {Kind::InvalidKeys, std::move(keys), {}}; }
  static ConfigError duplicate_keys(std::string keys) { return {Kind::DuplicateKeys, std::move(keys), {}}; }
  static ConfigError unknown_provider(std::string name, std::string context) { return {Kind::UnknownProvider, std::move(name), std::move(context)}; }
  static ConfigError variable_cycle(std::string chain) { return {Kind::VariableCycle, std::move(chain), {}}; }
  static ConfigError include_cycle(std::string path) { return {Kind::IncludeCycle, std::move(path), {}}; }
  static ConfigError chord_error(std::string keys, std::string message) { return {Kind::ChordError, std::move(keys), std::move(message)}; }
  static ConfigError unterminated(std::string text) { return {Kind::Unterminated, std::move(text), {}}; }

  // The text shown to the user.
  std::string message() const {
    switch (kind) {
      case Kind::Msg: return a + ": " + b;
      case Kind::Read: return a + ": cannot read: " + b;
      case Kind::InvalidKeys: return "invalid keys '" + a + "': use 1-8 chars of a-z 0-9";
      case Kind::DuplicateKeys: return "duplicate keys '" + a + "'";
      case Kind::UnknownProvider: return "unknown provider '" + a + "' in ${" + a + ":\u2026}" + b;
      case Kind::VariableCycle: return "variable cycle: " + a;
      case Kind::IncludeCycle: return "include cycle at " + a;
      case Kind::ChordError: return "chord '" + a + "': " + b;
      case Kind::Unterminated: return "unterminated ${\u2026} in " + a;
    }
    return b;
  }

  bool operator==(const ConfigError&) const = default;
};

}  // namespace config
