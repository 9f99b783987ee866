// Templates inside chord fields: parsed, variables substituted, and what they still need.
#include <fmt/format.h>

#include "core/config/compile.h"
#include "core/template/parse.h"

namespace config {

bool is_static(const template_::Segments& segments) {
  for (const auto& s : segments) {
    if (s.index() > 2) return false;  // anything past Text, Key and Delay
  }
  return true;
}

bool has_provider(const template_::Segments& segments) {
  for (const auto& s : segments) {
    if (std::holds_alternative<template_::Provider>(s)) return true;
  }
  return false;
}

std::optional<std::string> delay_problem(const template_::Segments& segments) {
  for (const auto& s : segments) {
    const auto* delay = std::get_if<template_::Delay>(&s);
    if (delay && delay->ms > MAX_DELAY_MS)
      return fmt::format("delay of {} ms is too long (at most {} ms)", delay->ms, MAX_DELAY_MS);
  }
  return std::nullopt;
}

namespace {

// Without variables or providers, and with no two texts side by side to be joined, substituting
// the variables would give the same segments back: they are kept instead of copied.
bool expands_to_itself(const template_::Segments& segments) {
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& s = segments[i];
    if (std::holds_alternative<template_::Var>(s) || std::holds_alternative<template_::Provider>(s)) return false;
    if (i > 0 && std::holds_alternative<template_::Text>(s) && std::holds_alternative<template_::Text>(segments[i - 1])) {
      return false;
    }
  }
  return true;
}

}  // namespace

qm::Result<template_::Segments, ConfigError> compile_template(CompileContext& context, std::string_view keys,
                                                             std::string_view text, bool keys_on) {
  auto parsed = template_::parse(text, keys_on);
  if (!parsed) return qm::fail(std::move(parsed).error());
  if (expands_to_itself(*parsed)) {
    if (auto problem = delay_problem(*parsed)) return qm::fail(chord_problem(std::string(keys), std::move(*problem)));
    return std::move(parsed).value();
  }
  std::vector<std::string> stack;
  auto expanded = template_::expand_vars(*parsed, context.vars, stack, context.cache);
  if (!expanded) {
    ConfigError error(std::move(expanded).error());
    if (error.kind == ConfigError::Kind::UnknownProvider) error.b = fmt::format(" (chord '{}')", keys);
    return qm::fail(std::move(error));
  }
  // A variable may hold the delay: its value is checked where a chord types it.
  if (auto problem = delay_problem(*expanded)) return qm::fail(chord_problem(std::string(keys), std::move(*problem)));
  return std::move(expanded).value();
}

qm::Result<std::optional<std::string>, ConfigError> parse_colour(CompileContext& context, std::string_view keys,
                                                                 const std::optional<std::string>& value) {
  if (!value) return std::optional<std::string>();
  auto segments = compile_template(context, keys, *value, false);
  if (!segments) return qm::fail(std::move(segments).error());
  if (!is_static(*segments)) {
    return qm::fail(chord_problem(std::string(keys),
                                  fmt::format("colour `{}` must be a colour or a var holding one", *value)));
  }
  return std::optional<std::string>(template_::plain_text(*segments));
}

}  // namespace config
