/*
 * Checks how `${...}` placeholders in parsed templates become text, keys, environment lookups and
 * secrets, and which messages report a cycle or an unknown provider. One test runs whole sets of
 * definitions through a helper that parses them all, then expands them one by one into a shared
 * cache. The other calls the expander directly with hand-made variables, a prepared cache and an
 * empty stack. Results are compared as segment lists, so neighbouring texts have to come out
 * merged.
 */
#include "core/template/expand_vars.h"

#include <gtest/gtest.h>

#include "core/template/parse.h"
#include "tests/core/template/segment_print.h"

namespace {

using namespace seg;
using template_::KeyCode;
using template_::Segments;

// Variables as the configuration build expands them: each in definition order, its own name on
// the stack, one shared cache.
qm::Result<template_::VarSegments, std::string> build_vars(
    const std::vector<std::pair<std::string, std::string>>& definitions) {
  // Parsing all values before expanding the first lets a value name a variable defined later, as
  // `a` does with `b` in the first case.
  template_::VarSegments vars;
  for (const auto& [name, value] : definitions) vars[name] = *template_::parse(value, true);
  template_::VarSegments cache;
  for (const auto& [name, value] : definitions) {
    // The stack starts with the variable's own name, which is how `${a}` inside `a` is found to be
    // a cycle and reported as `a -> a`.
    std::vector<std::string> stack{name};
    auto expanded = template_::expand_vars(vars.at(name), vars, stack, cache);
    // The first failing definition ends the build, so a case's message comes from the earliest
    // definition that cannot be expanded.
    if (!expanded) return qm::fail(expanded.error().message());
    // Stored only after a successful expansion, so later definitions can take the finished
    // segments from the cache.
    template_::cache_expanded_var(cache, name, std::move(expanded).value());
  }
  return cache;
}

TEST(ExpandVars, VariablesAndCycles) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> vars;
    std::string name;      // the variable whose expansion is checked
    Segments want;         // when `error` is empty
    std::string error;
  };
  // A cycle's message starts at the repeated name, not at the variable being expanded: `a` leads
  // into `b -> c -> b`, and `a` is left out. An unknown provider is blamed on the variable that
  // holds it, hence `(var b)` although `a` is expanded first. The bytes e2 80 a6 are an ellipsis
  // standing in for the argument.
  const Case cases[] = {
      {{{"a", "x ${b}"}, {"b", "y"}}, "a", {T("x y")}, ""},
      {{{"b", "y"}, {"a", "x ${b}!"}}, "a", {T("x y!")}, ""},
      {{{"a", "${HOME}"}}, "a", {E("HOME")}, ""},
      {{{"a", "${secret:k}"}}, "a", {P("secret", "k")}, ""},
      {{{"a", "1{tab}"}, {"b", "${a}${a}{delay:5}"}}, "b",
       {T("1"), K(KeyCode::Tab), T("1"), K(KeyCode::Tab), D(5)}, ""},
      {{{"a", "${clipboard} ${input:Q} ${date:%Y}"}}, "a", {Clip(), T(" "), In("Q"), T(" "), Dt("%Y")}, ""},
      {{{"a", "${a}"}}, "a", {}, "variable cycle: a -> a"},
      {{{"a", "${b}"}, {"b", "${a}"}}, "a", {}, "variable cycle: a -> b -> a"},
      {{{"a", "x${b}"}, {"b", "${c}"}, {"c", "${b}"}}, "a", {}, "variable cycle: b -> c -> b"},
      {{{"a", "${env:HOME}"}}, "a", {}, "unknown provider 'env' in ${env:\xe2\x80\xa6} (var a)"},
      {{{"a", "${b}"}, {"b", "${Secret:k}"}}, "a", {}, "unknown provider 'Secret' in ${Secret:\xe2\x80\xa6} (var b)"},
  };
  for (const Case& c : cases) {
    auto got = build_vars(c.vars);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
      EXPECT_EQ(got->at(c.name), c.want) << c.name;
    } else {
      ASSERT_FALSE(got.ok()) << c.error;
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

TEST(ExpandVars, ChordTemplatesUseTheCacheAndKeepKeysOfVariables) {
  template_::VarSegments vars{{"nl", {K(KeyCode::Enter)}}, {"b", {T("fresh")}}};
  // `b` has different text here and in `vars`, so the result shows which of the two was used.
  template_::VarSegments cache{{"b", {T("cached")}}};
  std::vector<std::string> stack;

  // A table body is parsed with keys off, yet a variable's key still arrives as a key.
  auto table = template_::expand_vars(*template_::parse("a{tab}${nl}b", false), vars, stack, cache);
  ASSERT_TRUE(table.ok());
  // The last `b` is a plain letter of the template, not the variable, so neither map is consulted
  // for it.
  EXPECT_EQ(*table, (Segments{T("a{tab}"), K(KeyCode::Enter), T("b")}));

  auto cached = template_::expand_vars({T("<"), V("b"), T(">"), V("USER")}, vars, stack, cache);
  ASSERT_TRUE(cached.ok());
  // `USER` is in neither map and falls back to the environment, while the cached text joins the
  // brackets around it into one segment.
  EXPECT_EQ(*cached, (Segments{T("<cached>"), E("USER")}));

  // Outside any variable the unknown provider's message has no context.
  auto bad = template_::expand_vars({P("env", "HOME")}, vars, stack, cache);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "unknown provider 'env' in ${env:\xe2\x80\xa6}");
  // The stack is shared by the three calls and has to be as it was before them, even after the
  // failed one.
  EXPECT_TRUE(stack.empty());
}

}  // namespace
