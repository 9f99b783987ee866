/*
 * Feeds codes one at a time through feed_typed into a TypedText and checks the text, character
 * count and Secure Input flag that result. Characters and control signals share one code type, so
 * a delete or reset is fed just as a letter is. The state goes in and comes back by value, so a
 * test carries on a sequence by passing the last result to the next feed_all call.
 */
#include "daemon/keys/typed_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace keys;

struct Fed {
  char32_t code;
  bool secure = false;
};

subject::TypedText feed_all(const std::vector<Fed>& codes, subject::TypedText typed = {}) {
  for (auto [code, secure] : codes) feed_typed(typed, code, secure);
  return typed;
}

std::vector<Fed> text_codes(std::u32string_view s) {
  std::vector<Fed> out;
  for (char32_t c : s) out.push_back({c});
  return out;
}

TEST(TypedFeed, CodesTable) {
  struct Case {
    const char* name;
    std::u32string before;
    Fed code;
    std::string text;
    std::size_t count;
    bool secure;
  };
  const Case cases[] = {
      {"a character is appended", U"ab", {U'c'}, "abc", 3, false},
      {"a multi-byte character", U"a", {U'\u00e9'}, "a\u00e9", 2, false},
      {"delete removes the last character whole", U"a\u00e9", {TYPED_DELETE_LAST}, "a", 1, false},
      {"delete removes an emoji whole", U"a\U0001F600", {TYPED_DELETE_LAST}, "a", 1, false},
      {"delete on empty stays empty", U"", {TYPED_DELETE_LAST}, "", 0, false},
      {"reset-key empties", U"abc", {TYPED_RESET_KEY}, "", 0, false},
      {"reset-app empties", U"abc", {TYPED_RESET_APP}, "", 0, false},
      {"reset-click empties", U"abc", {TYPED_RESET_CLICK}, "", 0, false},
      {"tab empties", U"abc", {U'\t'}, "", 0, false},
      {"line feed empties", U"abc", {U'\n'}, "", 0, false},
      {"carriage return empties", U"abc", {U'\r'}, "", 0, false},
      {"a bell changes nothing", U"abc", {0x07}, "abc", 3, false},
      {"a C1 control changes nothing", U"abc", {0x85}, "abc", 3, false},
      {"DEL changes nothing", U"abc", {0x7F}, "abc", 3, false},
      {"with Secure Input on, a character empties", U"abc", {U'd', true}, "", 0, true},
      {"with Secure Input on, delete empties", U"abc", {TYPED_DELETE_LAST, true}, "", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The inner call builds the starting text with Secure Input off, so a true flag afterwards can
    // come from nothing but the code under test.
    auto typed = feed_all({c.code}, feed_all(text_codes(c.before)));
    EXPECT_EQ(typed.text, c.text);
    EXPECT_EQ(typed.count, c.count);
    EXPECT_EQ(typed.secure_input, c.secure);
  }
}

TEST(TypedFeed, KeepsTheLast200Characters) {
  std::u32string input;
  input += U'\u00e9';  // the first, two bytes long: dropped whole by the 201st
  for (int i = 0; i < 199; ++i) input += U'x';
  // One two-byte character and 199 one-byte ones make 200 characters in 201 bytes; the count of
  // 200 shows that the limit is in characters, not bytes.
  auto typed = feed_all(text_codes(input));
  EXPECT_EQ(typed.count, 200u);
  typed = feed_all({{U'y'}}, typed);
  EXPECT_EQ(typed.count, 200u);
  EXPECT_EQ(typed.text, std::string(199, 'x') + "y");
}

TEST(TypedFeed, SecureInputFlagFollowsTheLastCode) {
  auto typed = feed_all({{U'a'}, {U'b', true}});
  EXPECT_TRUE(typed.secure_input);
  EXPECT_EQ(typed.text, "");
  // The 'a' was already wiped when 'b' arrived under Secure Input, so typing resumes from empty
  // and gives "c", not "ac".
  typed = feed_all({{U'c'}}, typed);
  EXPECT_FALSE(typed.secure_input);
  EXPECT_EQ(typed.text, "c");
}

}  // namespace
