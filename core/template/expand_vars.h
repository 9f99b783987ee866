// Variable expansion, done once when the configuration is built: every `${NAME}` naming a
// configuration variable becomes that variable's own segments (expanded in turn, each variable
// once, cycles refused), every other `${NAME}` an environment lookup, and every `${NAME:ARG}` but
// `secret` an error. What is left needs the moment of firing. Nesting and the size of a value are
// bounded, so that a long chain of variables or a few doubling ones cannot exhaust the stack or
// memory.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/template/error.h"
#include "core/template/segment.h"

namespace template_ {

// Variable name to segments: parsed and unexpanded in `vars`, fully expanded in the cache.
using VarSegments = std::map<std::string, Segments, std::less<>>;

// The most variables one expansion may be nested through.
inline constexpr std::size_t MAX_VAR_DEPTH = 64;
// The most an expanded value may hold: its text bytes plus one for each segment.
inline constexpr std::size_t MAX_EXPANDED_SIZE = 1u << 20;

// The size that MAX_EXPANDED_SIZE bounds.
std::size_t expanded_size(const Segments& segments);

// `stack` holds the variables being expanded, outermost first; the build starts each variable
// with its own name on it, a chord or a file body with it empty. Fails with UnknownProvider (the
// context " (var NAME)" naming the innermost variable, empty outside variables), VariableCycle
// ("a -> b -> a"), VariableDepth (the chain past MAX_VAR_DEPTH) or VariableSize (the variable
// being expanded, else the one spliced, when the value passes MAX_EXPANDED_SIZE).
qm::Result<Segments, TemplateError> expand_vars(const Segments& segments, const VarSegments& vars,
                                                std::vector<std::string>& stack, VarSegments& cache);

// Stores a variable's expanded segments, replacing an earlier entry.
void cache_expanded_var(VarSegments& cache, std::string_view name, Segments segments);

}  // namespace template_
