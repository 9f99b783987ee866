// Parses arbitrary text with keys on and off, checks what every parse must hold, and expands the
// result so date patterns reach the formatter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/template/expand.h"
#include "core/template/expand_vars.h"
#include "core/template/parse.h"

namespace {

// Each lookup is answered from a constant or from its own argument, so a run does not depend on
// the machine's environment, clipboard or clock.
class FuzzContext : public template_::Context {
 public:
  std::optional<std::string> env(const std::string& name) override { return name; }
  std::optional<std::string> clipboard() override { return "c"; }
  template_::LocalTime now() override { return template_::local_time(1772719629); }
  std::optional<std::string> input(const std::string& prompt) override { return prompt; }
  std::optional<template_::Captured> capture(bool) override { return template_::Captured{true, "t"}; }
};

void check(std::string_view text, bool keys) {
  auto parsed = template_::parse(text, keys);
  if (!parsed) {
    // Only an unclosed `${` fails, and the error carries the whole text.
    if (text.find("${") == std::string_view::npos || parsed.error().a != text) std::abort();
    return;
  }
  // With keys on, `{` may also open a key, so `a{b` counts as plain only when keys are off. Such
  // text must come back unchanged.
  const bool literal_only = text.find('$') == std::string_view::npos && (!keys || text.find('{') == std::string_view::npos);
  for (std::size_t i = 0; i < parsed->size(); ++i) {
    const auto* t = std::get_if<template_::Text>(&(*parsed)[i]);
    if (t != nullptr && t->text.empty()) std::abort();
    // Neighbouring texts have to arrive merged: `ab` as one segment, not as `a` and `b`.
    if (t != nullptr && i > 0 && std::holds_alternative<template_::Text>((*parsed)[i - 1])) std::abort();
  }
  if (literal_only && template_::plain_text(*parsed) != text) std::abort();

  template_::VarSegments vars;
  template_::VarSegments cache;
  std::vector<std::string> stack;
  // No variables are defined, and the stack and cache start empty for each parse, so nothing
  // carries over between the two modes. A failed expansion is an accepted outcome.
  auto expanded = template_::expand_vars(*parsed, vars, stack, cache);
  if (!expanded) return;
  FuzzContext context;
  for (const auto& segment : *expanded) (void)template_::expand_segment(nullptr, segment, context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Runs once per process, before the first parse, and replaces any inherited TZ. The rule string
  // spells out its own summer time changes.
  static const bool zone_set = [] {
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    return true;
  }();
  (void)zone_set;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, true);
  check(text, false);
  return 0;
}
