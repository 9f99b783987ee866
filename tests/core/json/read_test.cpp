/*
 * Reads JSON texts with json::read and checks the node tree or the error that comes back. The tree
 * keeps what a plain map would lose, such as member order, repeated keys and the spelling of
 * numbers, and the errors carry a position and a flag for too deep nesting.
 */
#include "core/json/read.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonRead, ObjectsKeepOrderAndRepeatsAndLookupsTakeTheFirst) {
  auto doc = json::read(R"({"b": 1, "a": "x", "b": 2})");
  ASSERT_TRUE(doc.ok()) << doc.error().message;
  const auto& members = std::get<json::Node::Object>(doc->v);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "b");
  EXPECT_EQ(members[1].key, "a");
  EXPECT_EQ(members[2].key, "b");
  const json::Node* b = json::find(members, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::get<std::uint64_t>(b->v), 1u);
  EXPECT_EQ(json::find(members, "c"), nullptr);
}

TEST(JsonRead, Numbers) {
  auto doc = json::read("[-3, 18446744073709551615, 1.50e1]");
  ASSERT_TRUE(doc.ok()) << doc.error().message;
  const auto& items = std::get<json::Node::Array>(doc->v);
  EXPECT_EQ(std::get<std::int64_t>(items[0].v), -3);
  // This is the largest 64-bit unsigned value; a double could not hold it exactly.
  EXPECT_EQ(std::get<std::uint64_t>(items[1].v), 18446744073709551615u);
  EXPECT_EQ(std::get<double>(items[2].v), 15.0);
  // The node keeps the number as the source spelled it, next to the value 15.0.
  EXPECT_EQ(items[2].written, "1.50e1");
}

TEST(JsonRead, Errors) {
  struct Case {
    std::string text;
    std::string message;
    bool too_deep;
  };
  const Case cases[] = {
      {"[1, 2", "syntax error while parsing array - unexpected end of input; expected ']' at line 1 column 6", false},
      {"{} x", "syntax error while parsing value - invalid literal; last read: '{} x'; expected end of input at line 1 column 4", false},
      {"\n " + std::string(129, '['), "recursion limit exceeded at line 2 column 130", true},
  };
  for (const auto& c : cases) {
    auto doc = json::read(c.text);
    ASSERT_FALSE(doc.ok()) << c.text;
    EXPECT_EQ(doc.error().message, c.message) << c.text;
    EXPECT_EQ(doc.error().too_deep, c.too_deep) << c.text;
  }
  // 128 levels are still accepted, which fixes the limit from both sides.
  EXPECT_TRUE(json::read(std::string(128, '[') + std::string(128, ']')).ok());
}

}  // namespace
