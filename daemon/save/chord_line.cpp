/*
 * Builds the two-line chord item and tells whether a text would survive being read back from it.
 * Both share one escaping step, so the check parses the same value that is later quoted and
 * written.
 */
#include "daemon/save/chord_line.h"

#include <fmt/format.h>

#include "core/template/parse.h"
#include "daemon/agent/insert.h"
#include "daemon/edit/scalar.h"

namespace save {
namespace {

// The body as a template that reads every "${" literally.
std::string literal_template(std::string_view text) {
  std::string literal;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Only the dollar is doubled, and the brace follows on the next pass: "a${b}" becomes
    // "a$${b}".
    if (text.compare(at, 2, "${") == 0) literal += '$';
    literal += text[at];
  }
  return literal;
}

// True only when parsing gives one text segment equal to the input, or no segments for an empty
// input.
bool types_back(std::string_view value, std::string_view text) {
  auto segments = template_::parse(value, true);
  if (!segments) return false;
  if (segments->empty()) return text.empty();
  const auto* literal = std::get_if<template_::Text>(&segments->front());
  return segments->size() == 1 && literal && literal->text == text;
}

}  // namespace

std::string chord_line_value(std::string_view indent, std::string_view keys, std::string_view text) {
  return fmt::format("{}- keys: {}\n{}  text: {}\n", indent, agent::scalar(keys), indent,
                     edit::quote_value(literal_template(text)));
}

std::optional<std::string> unsavable_text(std::string_view text) {
  std::string value = literal_template(text);
  if (types_back(value, text)) return std::nullopt;
  for (std::size_t open = value.find('{'); open != std::string::npos; open = value.find('{', open + 1)) {
    // In "$${x}" the brace is at 2 with "$$" at 0, so it is passed over.
    if (open >= 2 && value.compare(open - 2, 2, "$$") == 0) continue;  // an escaped "${"
    std::size_t close = value.find('}', open);
    if (close == std::string::npos) break;
    std::string token = value.substr(open, close - open + 1);
    auto segments = template_::parse(token, true);
    if (!segments || segments->size() != 1 || std::holds_alternative<template_::Text>(segments->front())) continue;
    bool pause = std::holds_alternative<template_::Delay>(segments->front());
    return fmt::format("nothing saved: a chord cannot type {} as text (it would {} instead)", token,
                       pause ? "pause" : "press the key");
  }
  // Also reached when a brace is never closed or no single token accounts for the mismatch.
  return "nothing saved: a chord cannot type this text back as it is";
}

}  // namespace save
