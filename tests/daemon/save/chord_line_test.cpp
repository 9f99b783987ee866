#include "daemon/save/chord_line.h"

#include <gtest/gtest.h>

#include "core/template/parse.h"
#include "core/yaml/read.h"

namespace {

TEST(ChordLineValue, TwoLinesWithPlaceholdersKeptLiteral) {
  struct Case { std::string indent, keys, text, out; };
  const Case cases[] = {
      {"  ", "sig", "Best,\nAnn", "  - keys: sig\n    text: \"Best,\\nAnn\"\n"},
      {"", "ab", "${me} and $${x} and $x", "- keys: ab\n  text: \"$${me} and $$${x} and $x\"\n"},
      {"    ", "q1", "say \"hi\"\t", "    - keys: q1\n      text: \"say \\\"hi\\\"\\t\"\n"},
      {"  ", "12", "x", "  - keys: \"12\"\n    text: \"x\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(save::chord_line_value(c.indent, c.keys, c.text), c.out) << c.text;
}

// A saved chord types back exactly the text that was saved. The template language has no way to
// write a key or pause token as plain text, so a text holding one is not saved, and the notice
// names the token; every other text is written so that it reads back as one literal piece.
TEST(ChordLineValue, SavesOnlyWhatTypesBackAsItIs) {
  struct Case { std::string text; std::optional<std::string> notice; };
  const std::string press = "nothing saved: a chord cannot type {} as text (it would press the key instead)";
  auto with = [](std::string text, const std::string& token) { return text.replace(text.find("{}"), 2, token); };
  const Case cases[] = {
      {"echo one{enter}echo two", with(press, "{enter}")},
      {"a{TAB}b", with(press, "{TAB}")},
      {"x{{return}", with(press, "{return}")},
      {"wait {delay:250} then", std::string("nothing saved: a chord cannot type {delay:250} as text (it would pause instead)")},
      {"${enter} stays", std::nullopt},
      {"{ enter } {f5} {} {delay:-1} {enter", std::nullopt},
      {"$${x} a$ $$", std::nullopt},
      {"{${clipboard}}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(save::unsavable_text(c.text), c.notice);
    if (c.notice) continue;
    auto doc = yaml::read_document("chords:\n" + save::chord_line_value("  ", "k", c.text));
    ASSERT_TRUE(doc);
    const yaml::Value& value = doc->entries[0].second.items[0].entries[1].second;
    auto segments = template_::parse(value.text, true);
    ASSERT_TRUE(segments);
    ASSERT_EQ(segments->size(), 1u);
    EXPECT_EQ(std::get<template_::Text>(segments->front()).text, c.text);
  }
}

}  // namespace
