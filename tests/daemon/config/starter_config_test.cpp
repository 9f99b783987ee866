/*
 * Pins the layout of the built-in starter configuration: its size in bytes, its line count, its
 * blank lines and its comment columns.
 */
#include "daemon/config/starter_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StarterConfig, ExactShape) {
  std::string_view text = main_::STARTER_CONFIG;
  EXPECT_EQ(text.size(), 435u);
  ASSERT_EQ(text.back(), '\n');
  std::vector<std::string_view> lines;
  // The check above that the text ends in a newline keeps find from giving npos here, where end +
  // 1 would wrap to 0 and never finish.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(text.find('\t'), std::string_view::npos);
  // the comments' # at column 27 (lines 2 to 4) and 29 (line 11), counting from 1
  for (int i : {1, 2, 3}) EXPECT_EQ(lines[i].find('#'), 26u) << i + 1;
  EXPECT_EQ(lines[10].find('#'), 28u);
  EXPECT_EQ(lines[10], "  - keys: t                 # try it: hold \xe2\x8c\x98\xe2\x8c\xa5, type t, release");
  EXPECT_EQ(lines[11], "    text: \"quillmar works \xe2\x9c\x93\"");
}

}  // namespace
