#include "core/template/expand.h"

#include <cstdlib>
#include <ctime>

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
// In this notation the offset counts westward, so CET-1 is one hour ahead of UTC. Summer time runs
// from the last Sunday of March to the last Sunday of October, so the fixed moment in early March
// is still at +0100.
constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// Covers the three outcomes of a lookup: "api" is found, "broken" fails as a damaged vault would,
// and any other name is absent.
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
  // The conversion goes by the TZ value that the fixture sets, so the expected hours hold only for
  // tests that use the fixture.
  template_::LocalTime now() override { return template_::local_time(kFixedTime); }
  // Names are matched exactly, so the answer to ${input: Name } proves that the spaces were
  // trimmed before the prompt got here. The empty prompt is what a plain ${input} asks with.
  std::optional<std::string> input(const std::string& prompt) override {
    if (bare_) return std::nullopt;
    if (prompt == "Name") return "Ann";
    if (prompt == "") return "yes";
    return std::nullopt;
  }
  // `last` tells ${last} from ${selection}; the two answers differ so that a mix-up shows in the
  // result.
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
  // TZ belongs to the whole process, and tzset makes the C library take up the new value.
  void SetUp() override {
    ::setenv("TZ", kZone, 1);
    ::tzset();
  }
  // Leaves the program in UTC, whatever zone it had before the test.
  void TearDown() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

// Parses `text` (keys on), expands variables as a chord's template does, then every segment.
qm::Result<std::string> render(const std::string& text, bool bare, bool vault_open) {
  template_::VarSegments vars;
  // greeting itself refers to who and is stored unexpanded, so ${greeting} must be followed two
  // levels down: "Hello ${who}", then "Hello world".
  for (auto [name, value] : {std::pair{"who", "world"}, {"greeting", "Hello ${who}"}}) {
    vars[name] = *template_::parse(value, true);
  }
  auto parsed = template_::parse(text, true);
  if (!parsed) return qm::fail(parsed.error().message());
  std::vector<std::string> stack;
  template_::VarSegments cache;
  // Variables go first. A name that is not in `vars`, such as EDITOR_NAME, has to come through
  // this step as a segment so that the context can look it up in the environment below.
  auto segments = template_::expand_vars(*parsed, vars, stack, cache);
  if (!segments) return qm::fail(segments.error().message());

  TestSecrets secrets;
  TestContext context(bare);
  std::string out;
  for (const auto& segment : *segments) {
    // A null provider is how a locked vault is expressed; TestSecrets is handed over only when the
    // case says the vault is open.
    auto piece = template_::expand_segment(vault_open ? &secrets : nullptr, segment, context);
    // The first failing segment ends the rendering, and the text gathered so far is dropped.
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
  // Keys and delays add no text, so a{tab}b{delay:5}{enter} gives "ab". ${} is a lookup of an
  // empty name, hence the two spaces in its message. Each source that can be absent appears with
  // and without the bare context.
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
      // The streamed parts are evaluated only when the assertion fails, so error() is not called
      // on a success here, nor *got on a failure in the other branch.
      ASSERT_TRUE(got.ok()) << c.text << ": " << got.error();
      EXPECT_EQ(*got, c.want) << c.text;
    } else {
      ASSERT_FALSE(got.ok()) << c.text << " gave " << *got;
      EXPECT_EQ(got.error(), c.want) << c.text;
    }
  }
}

// The last four errors concern whole chords and appear in no case above. chord() puts a colon
// after the name, while pipe() goes on with the word "pipe", so the two are not interchangeable.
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

}  // namespace
