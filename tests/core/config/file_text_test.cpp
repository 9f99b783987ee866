#include "core/config/file_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Files are checked for UTF-8 in long ASCII stretches and short runs of other bytes: a bad or cut
// sequence must be caught wherever it stands relative to those stretches.
TEST(ReadTextFile, RefusesTextThatIsNotUtf8) {
  char pattern[] = "/tmp/qm-text-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string file = std::string(pattern) + "/t.yml";
  const std::string ascii(37, 'a');  // longer than a few words, not a multiple of eight
  struct Case { std::string text; bool valid; };
  const Case cases[] = {
      {"", true},
      {ascii, true},
      {ascii + "caf\xC3\xA9" + ascii + "\xE2\x80\x94\xF0\x9F\x99\x82" + ascii, true},
      {"\xC3\xA9", true},
      {ascii + "\xC3", false},                 // cut at the end of the file
      {ascii + "\xC3" + ascii, false},         // cut by an ASCII byte
      {ascii + "\xE2\x80" + "x" + ascii, false},
      {ascii + "\x80" + ascii, false},         // a continuation byte alone
      {ascii + "\xC0\xAF" + ascii, false},     // overlong form of '/'
      {ascii + "\xED\xA0\x80" + ascii, false}, // a surrogate
      {ascii + "\xF4\x90\x80\x80", false},     // past U+10FFFF
      {ascii + "\xC3\xA9\xA9" + ascii, false}, // one continuation too many
      {"\xFF" + ascii, false},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    auto read = config::read_text_file(file);
    EXPECT_EQ(read.ok(), c.valid) << testing::PrintToString(c.text);
    if (read.ok()) {
      EXPECT_EQ(*read, c.text);
    } else {
      EXPECT_EQ(read.error(), "not valid UTF-8");
    }
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
