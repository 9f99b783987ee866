// Variable expansion, done once when the configuration is built: every `${NAME}` naming a
// configuration variable becomes that variable's own segments (expanded in turn, each variable
// once, cycles refused), every other `${NAME}` an environment lookup, and every `${NAME:ARG}` but
// `secret` an error. What is left needs the moment of firing.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/error.h"
#include "core/result.h"
#include "core/template/segment.h"

namespace config {

// Variable name to segments: parsed and unexpanded in `vars`, fully expanded in the cache.
using VarSegments = std::map<std::string, template_::Segments, std::less<>>;

// `stack` holds the variables being expanded, outermost first; the build starts each variable
// with its own name on it, a chord or a file body with it empty. Fails with UnknownProvider (the
// context " (var NAME)" naming the innermost variable, empty outside variables) or VariableCycle
// ("a -> b -> a").
qm::Result<template_::Segments, ConfigError> expand_vars(const template_::Segments& segments,
                                                        const VarSegments& vars,
                                                        std::vector<std::string>& stack,
                                                        VarSegments& cache);

// Stores a variable's expanded segments, replacing an earlier entry.
void cache_expanded_var(VarSegments& cache, std::string_view name, template_::Segments segments);

}  // namespace config
