/*
 * Checks how template text is split into segments, and that text which only resembles a key or
 * delay is kept as it stands. A single table covers successful parses, with a flag per case that
 * turns key syntax on or off. A second table covers the one failure tested here, a `${` without a
 * closing brace, under both settings of the flag. Expected lists are compared whole, so literal
 * leftovers must be merged with the text around them.
 */
#include "core/template/parse.h"

#include <gtest/gtest.h>

#include "tests/core/template/segment_print.h"

namespace {

using namespace seg;
using template_::KeyCode;
using template_::Segments;

struct Case {
  std::string text;
  // Passed on as the second argument of `parse`: it decides whether `{tab}` and `{delay:5}` are
  // recognised, while `${...}` works either way.
  bool keys;
  Segments want;
};

TEST(TemplateParse, EverySegmentKindAndLiteralFallback) {
  // Key names ignore case, but `delay` and the placeholder words do not: `{ENTER}` is a key,
  // `{Delay:5}` is text and `${Clipboard}` is a variable. A delay has to fit 32 unsigned bits, so
  // 4294967295 is accepted and 4294967296 stays text. `$$` drops a dollar only before a brace:
  // `$${enter}` gives `${enter}`, but `$$x` keeps both. A placeholder ends at its first closing
  // brace and splits at its first colon, so `${a:b:c}` has the argument `b:c`. Names and input
  // prompts are trimmed; date patterns and provider arguments keep their spaces.
  const Case cases[] = {
      {"", true, {}},
      {"just text", true, {T("just text")}},
      // Keys.
      {"Hello{enter}", true, {T("Hello"), K(KeyCode::Enter)}},
      {"{ENTER}", true, {K(KeyCode::Enter)}},
      {"{Return}", true, {K(KeyCode::Enter)}},
      {"{tab}{enter}{return}{esc}{escape}{up}{down}{left}{right}{backspace}{bs}{del}{delete}"
       "{home}{end}{pgup}{pageup}{pgdn}{pagedown}{space}",
       true,
       {K(KeyCode::Tab), K(KeyCode::Enter), K(KeyCode::Enter), K(KeyCode::Escape), K(KeyCode::Escape),
        K(KeyCode::Up), K(KeyCode::Down), K(KeyCode::Left), K(KeyCode::Right), K(KeyCode::Backspace),
        K(KeyCode::Backspace), K(KeyCode::Delete), K(KeyCode::Delete), K(KeyCode::Home), K(KeyCode::End),
        K(KeyCode::PageUp), K(KeyCode::PageUp), K(KeyCode::PageDown), K(KeyCode::PageDown),
        K(KeyCode::Space)}},
      {"{ enter }", true, {T("{ enter }")}},
      {"{f5}", true, {T("{f5}")}},
      {"{}", true, {T("{}")}},
      {"a{b", true, {T("a{b")}},
      {"{{enter}", true, {T("{"), K(KeyCode::Enter)}},
      {"{foo}{tab}x", true, {T("{foo}"), K(KeyCode::Tab), T("x")}},
      {"\xc3\xa9{tab}\xc3\xbc", true, {T("\xc3\xa9"), K(KeyCode::Tab), T("\xc3\xbc")}},
      // Delays.
      {"{delay:250}", true, {D(250)}},
      {"{delay: 250 }", true, {D(250)}},
      {"{delay:+250}", true, {D(250)}},
      {"{delay:0}", true, {D(0)}},
      {"{delay:4294967295}", true, {D(4294967295u)}},
      {"{delay:-1}", true, {T("{delay:-1}")}},
      {"{delay:1.5}", true, {T("{delay:1.5}")}},
      {"{delay:}", true, {T("{delay:}")}},
      {"{delay:+}", true, {T("{delay:+}")}},
      {"{delay:-}", true, {T("{delay:-}")}},
      {"{delay:4294967296}", true, {T("{delay:4294967296}")}},
      {"{Delay:5}", true, {T("{Delay:5}")}},
      {"{delay:tab}", true, {T("{delay:tab}")}},
      // Keys off: braces mean nothing.
      {"a{tab}b", false, {T("a{tab}b")}},
      {"{delay:5}${clipboard}{enter}", false, {T("{delay:5}"), Clip(), T("{enter}")}},
      // Dollars.
      {"$${clipboard}", true, {T("${clipboard}")}},
      {"$${enter}", true, {T("${enter}")}},
      {"a$${b}c", true, {T("a${b}c")}},
      {"$$x", true, {T("$$x")}},
      {"costs 5$", true, {T("costs 5$")}},
      {"$tab{tab}", true, {T("$tab"), K(KeyCode::Tab)}},
      // Placeholders.
      {"${clipboard}", true, {Clip()}},
      {"${ clipboard }", true, {Clip()}},
      {"${Clipboard}", true, {V("Clipboard")}},
      {"${selection}", true, {Sel()}},
      {"${last}", true, {Last()}},
      {"${\xc2\xa0last\xe3\x80\x80}", true, {Last()}},
      {"${date:%H:%M}", true, {Dt("%H:%M")}},
      {"${date}", true, {V("date")}},
      {"${date: %d}", true, {Dt(" %d")}},
      {"${date:%H}%M}", true, {Dt("%H"), T("%M}")}},
      {"${input:  Name? }", true, {In("Name?")}},
      {"${input:}", true, {In("")}},
      {"${input}", true, {In("")}},
      {"${secret:api}", true, {P("secret", "api")}},
      {"${secret: api}", true, {P("secret", " api")}},
      {"${env:HOME}", true, {P("env", "HOME")}},
      {"${a:b:c}", true, {P("a", "b:c")}},
      {"${}", true, {V("")}},
      {"${ name }", true, {V("name")}},
      {"${a{b}", true, {V("a{b")}},
      {"${a}}", true, {V("a"), T("}")}},
      {"Dear ${name},{enter}${clipboard}{delay:50}", true,
       {T("Dear "), V("name"), T(","), K(KeyCode::Enter), Clip(), D(50)}},
  };
  for (const Case& c : cases) {
    auto got = template_::parse(c.text, c.keys);
    // A fatal assertion, because the next line dereferences the result.
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.text << (c.keys ? " (keys on)" : " (keys off)");
  }
}

// The message quotes the complete template, not just the part from the open placeholder, so in the
// third case the valid key and placeholder before it appear too.
TEST(TemplateParse, UnterminatedPlaceholderFailsWithTheWholeText) {
  const std::pair<std::string, std::string> cases[] = {
      {"x ${a", "unterminated ${\xe2\x80\xa6} in x ${a"},
      {"${a{b", "unterminated ${\xe2\x80\xa6} in ${a{b"},
      {"Hi {enter} ${clipboard} and ${", "unterminated ${\xe2\x80\xa6} in Hi {enter} ${clipboard} and ${"},
  };
  for (const auto& [text, message] : cases) {
    // Turning keys off does not make an open `${` literal text.
    for (bool keys : {true, false}) {
      auto got = template_::parse(text, keys);
      ASSERT_FALSE(got.ok()) << text;
      EXPECT_EQ(got.error().kind, template_::TemplateError::Kind::Unterminated);
      EXPECT_EQ(got.error().message(), message);
    }
  }
}

}  // namespace
