#include "core/template/expand_vars.h"

#include <algorithm>

#include <fmt/format.h>

namespace config {

using template_::Segment;
using template_::Segments;

void cache_expanded_var(VarSegments& cache, std::string_view name, Segments segments) {
  if (auto it = cache.find(name); it != cache.end()) {
    it->second = std::move(segments);
  } else {
    cache.emplace(std::string(name), std::move(segments));
  }
}

qm::Result<Segments, ConfigError> expand_vars(const Segments& segments, const VarSegments& vars,
                                              std::vector<std::string>& stack, VarSegments& cache) {
  Segments out;
  out.reserve(segments.size());
  auto splice = [&out](const Segments& from) {
    for (const Segment& s : from) template_::push_segment(out, s);
  };

  for (const Segment& segment : segments) {
    if (const auto* provider = std::get_if<template_::Provider>(&segment)) {
      if (provider->name != "secret") {
        std::string context = stack.empty() ? std::string() : fmt::format(" (var {})", stack.back());
        return qm::fail(ConfigError::unknown_provider(provider->name, std::move(context)));
      }
      out.push_back(segment);
      continue;
    }

    const auto* var = std::get_if<template_::Var>(&segment);
    if (var == nullptr) {
      template_::push_segment(out, segment);
      continue;
    }
    auto definition = vars.find(var->name);
    if (definition == vars.end()) {
      out.push_back(template_::Env{var->name});
      continue;
    }
    if (auto first = std::find(stack.begin(), stack.end(), var->name); first != stack.end()) {
      std::string chain;
      for (auto it = first; it != stack.end(); ++it) {
        chain += *it;
        chain += " -> ";
      }
      chain += var->name;
      return qm::fail(ConfigError::variable_cycle(std::move(chain)));
    }
    if (auto cached = cache.find(var->name); cached != cache.end()) {
      splice(cached->second);
      continue;
    }
    stack.push_back(var->name);
    auto expanded = expand_vars(definition->second, vars, stack, cache);
    stack.pop_back();
    if (!expanded) return qm::fail(std::move(expanded).error());
    splice(*expanded);
    cache_expanded_var(cache, var->name, std::move(expanded).value());
  }
  return out;
}

}  // namespace config
