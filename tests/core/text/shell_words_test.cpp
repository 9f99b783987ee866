/*
 * Checks splitting a command line into words by shell quoting rules, without expanding variables.
 */
#include "core/text/shell_words.h"

#include <gtest/gtest.h>

namespace {

// Within double quotes a backslash goes only before characters it can escape, so `\$` loses it and
// `\d` keeps it. An empty pair of quotes still makes a word.
TEST(ShellWords, SplitsAsAPosixShell) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"ulk caption \"hello world\"", {"ulk", "caption", "hello world"}},
      {"'ulk'", {"ulk"}},
      {"  a\t b\n", {"a", "b"}},
      {"", {}},
      {"a'b c'd", {"ab cd"}},
      {"'' x", {"", "x"}},
      {"a\\ b", {"a b"}},
      {"\"a\\\"b\\$c\\d\"", {"a\"b$c\\d"}},
      {"'a\\b'", {"a\\b"}},
      {"x\\\ny", {"xy"}},
      {"${HOME} $x", {"${HOME}", "$x"}},
  };
  for (const Case& c : cases) {
    auto words = shell::split_words(c.text);
    ASSERT_TRUE(words.ok()) << c.text;
    EXPECT_EQ(*words, c.words) << c.text;
  }
  // The other kind of quote is plain text inside an open one, so it closes nothing.
  for (const char* bad : {"ulk \"hello", "'a", "a\"b'c", "a'b\"c"}) {
    auto words = shell::split_words(bad);
    ASSERT_FALSE(words.ok()) << bad;
    EXPECT_EQ(words.error(), "missing closing quote");
  }
}

}  // namespace
