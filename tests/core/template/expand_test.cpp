#include "core/template/expand.h"

#include <cstdlib>
#include <ctime>
#include <map>

#include <gtest/gtest.h>

#include "core/template/expand_vars.h"
#include "core/template/parse.h"
#include "tests/core/template/segment_print.h"

namespace {

using namespace seg;
using template_::ExpandError;
using template_::KeyCode;
using template_::Segments;

// 2026-03-05 14:07:09 UTC, a Thursday; 15:07:09 in Central European winter time.
constexpr std::time_t kFixedTime = 1772719629;
constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

class TestSecrets : public template_::SecretProvider {
 public:
  qm::Result<std::string> lookup_secret(const std::string& name) const override {
    if (name == "api") return std::string("s3cr3t");
    if (name == "broken") return qm::fail("wrong passphrase or damaged vault");
    return qm::fail("secret " + name + " is not in the vault");
  }
};

// Answers exactly what a test gives it; a bare context has no clipboard, capture or answers.
class TestContext : public template_::Context {
 public:
  explicit TestContext(bool bare) : bare_(bare) {}
  std::optional<std::string> env(const std::string& name) override {
    if (name == "EDITOR_NAME") return "vi";
    return std::nullopt;
  }
  std::optional<std::string> clipboard() override {
    if (bare_) return std::nullopt;
    return "clip text";
  }
  template_::LocalTime now() override { return template_::local_time(kFixedTime); }
  std::optional<std::string> input(const std::string& prompt) override {
    if (bare_) return std::nullopt;
    if (prompt == "Name") return "Ann";
    if (prompt == "") return "yes";
    return std::nullopt;
  }
  std::optional<template_::Captured> capture(bool last) override {
    if (bare_) return std::nullopt;
    if (last) return template_::Captured{true, "typed"};
    return template_::Captured{false, "picked"};
  }

 private:
  bool bare_;
};

class TemplateExpand : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", kZone, 1);
    ::tzset();
  }
  void TearDown() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

// Parses `text` (keys on), expands variables as a chord's template does, then every segment.
qm::Result<std::string> render(const std::string& text, bool bare, bool vault_open) {
  config::VarSegments vars;
  for (auto [name, value] : {std::pair{"who", "world"}, {"greeting", "Hello ${who}"}}) {
    vars[name] = *template_::parse(value, true);
  }
  auto parsed = template_::parse(text, true);
  if (!parsed) return qm::fail(parsed.error().message());
  std::vector<std::string> stack;
  config::VarSegments cache;
  auto segments = config::expand_vars(*parsed, vars, stack, cache);
  if (!segments) return qm::fail(segments.error().message());

  TestSecrets secrets;
  TestContext context(bare);
  std::string out;
  for (const auto& segment : *segments) {
    auto piece = template_::expand_segment(vault_open ? &secrets : nullptr, segment, context);
    if (!piece) return qm::fail(piece.error().message());
    out += *piece;
  }
  return out;
}

TEST_F(TemplateExpand, PlaceholdersAndTheirFailures) {
  struct Case {
    std::string text;
    bool bare;
    bool vault_open;
    bool ok;
    std::string want;  // the text, or the failure's message
  };
  const Case cases[] = {
      {"${greeting}!", false, true, true, "Hello world!"},
      {"a{tab}b{delay:5}{enter}", false, true, true, "ab"},
      {"${EDITOR_NAME}", false, true, true, "vi"},
      {"${MISSING}", false, true, false, "environment variable MISSING is not set"},
      {"${}", false, true, false, "environment variable  is not set"},
      {"[${clipboard}]", false, true, true, "[clip text]"},
      {"${clipboard}", true, true, false, "clipboard has no text"},
      {"${selection}", false, true, true, "picked"},
      {"${last}", false, true, true, "typed"},
      {"${selection}", true, true, false, "nothing selected or typed"},
      {"${last}", true, true, false, "nothing selected or typed"},
      {"${input:Name}/${input: Name }", false, true, true, "Ann/Ann"},
      {"${input}", false, true, true, "yes"},
      {"${input:Other}", false, true, false, "input cancelled"},
      {"${input:Name}", true, true, false, "input cancelled"},
      {"key=${secret:api}", false, true, true, "key=s3cr3t"},
      {"${secret:api}", false, false, false, "secret vault is locked"},
      {"${secret:x}", false, true, false, "secret provider 'secret' failed: secret x is not in the vault"},
      {"${secret:broken}", false, true, false, "secret provider 'secret' failed: wrong passphrase or damaged vault"},
      // Dates, at the fixed moment in the test's time zone.
      {"${date:%Y}", false, true, true, "2026"},
      {"shot-${date:%Y%m%d-%H%M%S}.png", false, true, true, "shot-20260305-150709.png"},
      {"${date:%H:%M}", false, true, true, "15:07"},
      {"${date:%A %d %B, %z %Z}", false, true, true, "Thursday 05 March, +0100 CET"},
      {"${date:%-d.%-m. %%}", false, true, true, "5.3. %"},
      {"${date:%F %T}", false, true, true, "2026-03-05 15:07:09"},
      {"${date:%s}", false, true, true, "1772719629"},
      {"${date:}", false, true, true, ""},
      {"${date:today}", false, true, true, "today"},
      // A pattern the date check refuses is typed as written.
      {"${date:%Y%}", false, true, true, "%Y%"},
      {"${date:%Q %Y}", false, true, true, "%Q %Y"},
      {"${date:%5Y}", false, true, true, "%5Y"},
      {"${date:%Ey}", false, true, true, "%Ey"},
      // Unknown providers never reach firing: the chord's template fails to build.
      {"${env:HOME}", false, true, false, "unknown provider 'env' in ${env:\xe2\x80\xa6}"},
  };
  for (const Case& c : cases) {
    auto got = render(c.text, c.bare, c.vault_open);
    if (c.ok) {
      ASSERT_TRUE(got.ok()) << c.text << ": " << got.error();
      EXPECT_EQ(*got, c.want) << c.text;
    } else {
      ASSERT_FALSE(got.ok()) << c.text << " gave " << *got;
      EXPECT_EQ(got.error(), c.want) << c.text;
    }
  }
}

TEST(TemplateExpandError, EveryMessage) {
  const std::pair<ExpandError, std::string> cases[] = {
      {ExpandError::env_not_set("HOME"), "environment variable HOME is not set"},
      {ExpandError::clipboard_empty(), "clipboard has no text"},
      {ExpandError::input_cancelled(), "input cancelled"},
      {ExpandError::nothing_captured(), "nothing selected or typed"},
      {ExpandError::provider_failed("secret", "secret x is not in the vault"),
       "secret provider 'secret' failed: secret x is not in the vault"},
      {ExpandError::vault_locked(), "secret vault is locked"},
      {ExpandError::chord_disabled("dg", "diagram: no nodes"), "chord 'dg' is disabled: diagram: no nodes"},
      {ExpandError::action_chord("cp"), "chord 'cp' is an action handled by the daemon"},
      {ExpandError::chord("fb", "notes.md: not found"), "chord 'fb': notes.md: not found"},
      {ExpandError::pipe("up", "input too large"), "chord 'up': pipe input too large"},
  };
  for (const auto& [error, message] : cases) EXPECT_EQ(error.message(), message);
}

// Variables as the configuration build expands them: each in definition order, its own name on
// the stack, one shared cache.
qm::Result<config::VarSegments, std::string> build_vars(
    const std::vector<std::pair<std::string, std::string>>& definitions) {
  config::VarSegments vars;
  for (const auto& [name, value] : definitions) vars[name] = *template_::parse(value, true);
  config::VarSegments cache;
  for (const auto& [name, value] : definitions) {
    std::vector<std::string> stack{name};
    auto expanded = config::expand_vars(vars.at(name), vars, stack, cache);
    if (!expanded) return qm::fail(expanded.error().message());
    config::cache_expanded_var(cache, name, std::move(expanded).value());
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
  config::VarSegments vars{{"nl", {K(KeyCode::Enter)}}, {"b", {T("fresh")}}};
  config::VarSegments cache{{"b", {T("cached")}}};
  std::vector<std::string> stack;

  // A table body is parsed with keys off, yet a variable's key still arrives as a key.
  auto table = config::expand_vars(*template_::parse("a{tab}${nl}b", false), vars, stack, cache);
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(*table, (Segments{T("a{tab}"), K(KeyCode::Enter), T("b")}));

  auto cached = config::expand_vars({T("<"), V("b"), T(">"), V("USER")}, vars, stack, cache);
  ASSERT_TRUE(cached.ok());
  EXPECT_EQ(*cached, (Segments{T("<cached>"), E("USER")}));

  // Outside any variable the unknown provider's message has no context.
  auto bad = config::expand_vars({P("env", "HOME")}, vars, stack, cache);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "unknown provider 'env' in ${env:\xe2\x80\xa6}");
  EXPECT_TRUE(stack.empty());
}

TEST(EnvContext, ProcessEnvironmentWinsOverTheEnvFile) {
  ::setenv("QM_TEST_BOTH", "process", 1);
  ::setenv("QM_TEST_BAD_UTF8", "\xff\xfe", 1);
  ::unsetenv("QM_TEST_FILE_ONLY");
  ::unsetenv("QM_TEST_NOWHERE");
  template_::EnvContext context({{"QM_TEST_BOTH", "file"}, {"QM_TEST_BAD_UTF8", "file value"},
                                 {"QM_TEST_FILE_ONLY", "only in file"}});
  EXPECT_EQ(context.env("QM_TEST_BOTH"), "process");
  EXPECT_EQ(context.env("QM_TEST_BAD_UTF8"), "file value");
  EXPECT_EQ(context.env("QM_TEST_FILE_ONLY"), "only in file");
  EXPECT_EQ(context.env("QM_TEST_NOWHERE"), std::nullopt);
  EXPECT_EQ(context.env("QM_TEST_BOTH=process"), std::nullopt);

  // The plain environment context has no clipboard, capture or prompt.
  const std::pair<template_::Segment, std::string> failures[] = {
      {Clip(), "clipboard has no text"},
      {Sel(), "nothing selected or typed"},
      {Last(), "nothing selected or typed"},
      {In("Name"), "input cancelled"},
      {E("QM_TEST_NOWHERE"), "environment variable QM_TEST_NOWHERE is not set"},
  };
  for (const auto& [segment, message] : failures) {
    auto got = template_::expand_segment(nullptr, segment, context);
    ASSERT_FALSE(got.ok()) << message;
    EXPECT_EQ(got.error().message(), message);
  }
  ::unsetenv("QM_TEST_BOTH");
  ::unsetenv("QM_TEST_BAD_UTF8");
}

}  // namespace
