/*
 * Checks the splitting of a one-line `- {…}` item into its entries and the tail from the closing
 * brace on, with any comment after it.
 */
#include "daemon/edit/flow_item.h"

#include <gtest/gtest.h>

namespace {

// Commas and braces inside quotes or nested brackets do not split: the doubled apostrophe in
// 'it''s, {x}' keeps the quote open. An entry without a colon, such as `flag`, is its own key.
TEST(FlowItem, SplitsTheMappingAtItsTopLevelCommas) {
  struct Case { std::string line; std::vector<std::string> keys; std::string tail; };
  const Case cases[] = {
      {"  - {keys: ab, text: hi}", {"keys", "text"}, "}"},
      {"- { keys: ab, apps: [Mail], md: 'it''s, {x}', group: g }  # c", {"keys", "apps", "md", "group"}, "}  # c"},
      {"- {when: {app: \"Term, inal\"}, keys: ab, text: \"a,}b\"}", {"when", "keys", "text"}, "}"},
      {"- {\"keys\": ab, 'group': 'a, b', flag}", {"keys", "group", "flag"}, "}"},
      // an apostrophe inside a plain scalar is text, not a quote
      {"- {keys: ab, text: it's}", {"keys", "text"}, "}"},
  };
  for (const Case& c : cases) {
    auto item = edit::split_flow_item(c.line);
    ASSERT_TRUE(item) << c.line;
    std::vector<std::string> keys;
    for (const std::string& entry : item->entries) keys.push_back(edit::flow_entry_key(entry));
    EXPECT_EQ(keys, c.keys) << c.line;
    EXPECT_EQ(item->tail, c.tail) << c.line;
  }
}

// In turn: no closing brace, a brace swallowed by an open quote, a brace met while `[` is still
// open, and no mapping at all.
TEST(FlowItem, NoneWhenTheMappingDoesNotCloseOnTheLine) {
  for (const char* line : {"- {keys: ab, text: hi", "- {keys: ab, text: \"hi}", "- {keys: ab, apps: [a}", "- keys: ab"})
    EXPECT_FALSE(edit::split_flow_item(line)) << line;
}

}  // namespace
