/*
 * Replaces variable references in a segment list by their definitions, recursively. The stack
 * names the variables being expanded and serves the cycle check, the depth limit and the error
 * texts, while the cache keeps finished expansions for later references. Both belong to the caller
 * and are shared by the whole recursion.
 */
#include "core/template/expand_vars.h"

#include <algorithm>

#include <fmt/format.h>

namespace template_ {

namespace {

// The extra 1 gives even an empty text a cost, so the bound also limits the number of segments:
// "abc" counts as 4, a key as 1.
std::size_t segment_size(const Segment& s) {
  if (const auto* text = std::get_if<Text>(&s)) return text->text.size() + 1;
  return 1;
}

std::string chain_text(const std::vector<std::string>& names, std::size_t from, std::string_view last) {
  std::string chain;
  for (std::size_t i = from; i < names.size(); ++i) {
    chain += names[i];
    chain += " -> ";
  }
  chain += last;
  return chain;
}

}  // namespace

std::size_t expanded_size(const Segments& segments) {
  std::size_t size = 0;
  for (const Segment& s : segments) size += segment_size(s);
  return size;
}

void cache_expanded_var(VarSegments& cache, std::string_view name, Segments segments) {
  if (auto it = cache.find(name); it != cache.end()) {
    it->second = std::move(segments);
  } else {
    cache.emplace(std::string(name), std::move(segments));
  }
}

qm::Result<Segments, TemplateError> expand_vars(const Segments& segments, const VarSegments& vars,
                                                std::vector<std::string>& stack, VarSegments& cache) {
  Segments out;
  out.reserve(segments.size());
  std::size_t size = 0;
  // Adds `from` unless the value would pass the bound.
  auto splice = [&](const Segments& from) {
    // Measured before anything is copied, so a refused splice leaves the output and its size as
    // they were.
    std::size_t more = expanded_size(from);
    if (size + more > MAX_EXPANDED_SIZE) return false;
    size += more;
    for (const Segment& s : from) push_segment(out, s);
    return true;
  };
  auto too_large = [&](std::string_view name) {
    // Names the variable whose value is being built; at the top level there is none, so the
    // reference itself is named.
    return TemplateError::variable_size(stack.empty() ? std::string(name) : stack.back());
  };

  for (const Segment& segment : segments) {
    if (const auto* provider = std::get_if<Provider>(&segment)) {
      if (provider->name != "secret") {
        std::string context = stack.empty() ? std::string() : fmt::format(" (var {})", stack.back());
        return qm::fail(TemplateError::unknown_provider(provider->name, std::move(context)));
      }
      size += segment_size(segment);
      out.push_back(segment);
      continue;
    }

    const auto* var = std::get_if<Var>(&segment);
    if (var == nullptr) {
      size += segment_size(segment);
      push_segment(out, segment);
      continue;
    }
    auto definition = vars.find(var->name);
    // An undefined variable becomes an environment lookup, answered when the chord fires.
    if (definition == vars.end()) {
      size += 1;
      out.push_back(Env{var->name});
      continue;
    }
    // Only the loop is reported: with a, b, c on the stack, a reference to b gives "b -> c -> b".
    if (auto first = std::find(stack.begin(), stack.end(), var->name); first != stack.end()) {
      return qm::fail(TemplateError::variable_cycle(
          chain_text(stack, static_cast<std::size_t>(first - stack.begin()), var->name)));
    }
    // A hit is used without reading the definition again, so a cache must not outlive the
    // variables it was filled from.
    if (auto cached = cache.find(var->name); cached != cache.end()) {
      if (!splice(cached->second)) return qm::fail(too_large(var->name));
      continue;
    }
    // The recursion stops at a fixed depth: a reload thread's stack is small.
    if (stack.size() >= MAX_VAR_DEPTH) return qm::fail(TemplateError::variable_depth(chain_text(stack, 0, var->name)));
    stack.push_back(var->name);
    auto expanded = expand_vars(definition->second, vars, stack, cache);
    // Popped before the result is checked, so the stack is restored on failure too.
    stack.pop_back();
    if (!expanded) return qm::fail(std::move(expanded).error());
    if (!splice(*expanded)) return qm::fail(too_large(var->name));
    // Stored last, because this moves the value that the splice above still reads.
    cache_expanded_var(cache, var->name, std::move(expanded).value());
  }
  return out;
}

}  // namespace template_
