// TemplateError: why a template's text could not be parsed or its variables expanded. The
// configuration turns it into its own error (config::ConfigError) with the same text.
#pragma once

#include <string>

namespace template_ {

struct TemplateError {
  enum class Kind {
    Unterminated,     // a = the whole text
    UnknownProvider,  // a = name, b = context: " (var NAME)" or empty
    VariableCycle,    // a = chain "a -> b -> a"
    VariableDepth,    // a = chain of the variables nested past the limit
    VariableSize,     // a = the variable whose value grew past the limit
  };
  Kind kind = Kind::Unterminated;
  std::string a;
  std::string b;

  static TemplateError unterminated(std::string text) { return {Kind::Unterminated, std::move(text), {}}; }
  static TemplateError unknown_provider(std::string name, std::string context) {
    return {Kind::UnknownProvider, std::move(name), std::move(context)};
  }
  static TemplateError variable_cycle(std::string chain) { return {Kind::VariableCycle, std::move(chain), {}}; }
  static TemplateError variable_depth(std::string chain) { return {Kind::VariableDepth, std::move(chain), {}}; }
  static TemplateError variable_size(std::string name) { return {Kind::VariableSize, std::move(name), {}}; }

  // The text shown to the user.
  std::string message() const;

  bool operator==(const TemplateError&) const = default;
};

}  // namespace template_
