/*
 * Builds the text of a template error from its stored strings, with one fixed sentence for each
 * kind.
 */
#include "core/template/error.h"

#include <fmt/format.h>

#include "core/template/expand_vars.h"

namespace template_ {

std::string TemplateError::message() const {
  switch (kind) {
    case Kind::Unterminated: return "unterminated ${\u2026} in " + a;
    case Kind::UnknownProvider: return "unknown provider '" + a + "' in ${" + a + ":\u2026}" + b;
    case Kind::VariableCycle: return "variable cycle: " + a;
    case Kind::VariableDepth: return fmt::format("vars: nested more than {} deep: {}", MAX_VAR_DEPTH, a);
    case Kind::VariableSize: return fmt::format("vars: '{}' expands to more than {} bytes", a, MAX_EXPANDED_SIZE);
  }
  // Reached only when kind holds a value outside the enumeration, since each case above returns.
  return a;
}

}  // namespace template_
