#include "daemon/edit/flow_item.h"

#include <gtest/gtest.h>

namespace {

const std::vector<std::string> BODY_KEYS = {"text", "md", "table", "file", "run", "image", "action", "diagram"};

TEST(FlowItem, SwapsTheBodyAndKeepsEverythingElse) {
  struct Case { std::string line; std::vector<std::string> drop, replacement; std::string out; };
  std::vector<std::string> with_apps = BODY_KEYS;
  with_apps.push_back("apps");
  const Case cases[] = {
      {"  - {keys: ab, text: hi}", BODY_KEYS, {"text: \"new\""}, "  - {keys: ab, text: \"new\"}"},
      {"- { keys: ab, apps: [Mail], md: 'it''s, {x}', group: g }  # c", BODY_KEYS, {"text: \"n\""},
       "- { keys: ab, apps: [Mail], text: \"n\", group: g }  # c"},
      {"- {when: {app: \"Term, inal\"}, keys: ab, text: \"a,}b\"}", BODY_KEYS, {"md: \"n\""},
       "- {when: {app: \"Term, inal\"}, keys: ab, md: \"n\"}"},
      // new apps replace old ones, placed with the body where the first dropped entry stood
      {"- {keys: ab, apps: [a, b], text: hi}", with_apps, {"apps: [\"c\"]", "text: \"n\""},
       "- {keys: ab, apps: [\"c\"], text: \"n\"}"},
      // no body yet: appended before the closing brace
      {"- {keys: ab, shape: box }", BODY_KEYS, {"text: \"n\""}, "- {keys: ab, shape: box, text: \"n\" }"},
      // an apostrophe inside a plain scalar is text, not a quote
      {"- {keys: ab, text: it's}", BODY_KEYS, {"text: \"n\""}, "- {keys: ab, text: \"n\"}"},
  };
  for (const Case& c : cases) {
    auto item = edit::split_flow_item(c.line);
    ASSERT_TRUE(item) << c.line;
    EXPECT_EQ(edit::rewrite_flow_item(*item, c.drop, c.replacement), c.out) << c.line;
  }
}

TEST(FlowItem, NoneWhenTheMappingDoesNotCloseOnTheLine) {
  for (const char* line : {"- {keys: ab, text: hi", "- {keys: ab, text: \"hi}", "- {keys: ab, apps: [a}", "- keys: ab"})
    EXPECT_FALSE(edit::split_flow_item(line)) << line;
}

}  // namespace
