#include "daemon/agent/locate.h"

#include <gtest/gtest.h>

#include "tests/support/daemon.h"

namespace {

TEST(NumberAfter, FirstMarkerOnlyDigitsThatFollowAndFitIn64Bits) {
  struct Case { std::string text; std::string marker; std::uint64_t number; };
  const Case cases[] = {
      {"at line 4 column 3", "line ", 4},
      {"at line 4 column 3", "column ", 3},
      {"line x, line 7", "line ", 0},        // only the first occurrence counts
      {"inline 4", "line ", 4},              // inside a longer word too
      {"Line 4", "line ", 0},                // case matters
      {"line 12abc", "line ", 12},
      {"line 18446744073709551615", "line ", 18446744073709551615ull},
      {"line 18446744073709551616", "line ", 0},  // does not fit
      {"no marker", "line ", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(agent::number_after(c.text, c.marker), c.number) << c.text;
}

TEST(LocateError, FileLineAndColumnFromTheMessageOrTheChordsItem) {
  qmtest::TempDir dir;
  std::string main = dir.write("quillmar.yml",
                               "chords:\n"
                               "  - keys: ab\n"
                               "    text: x\n"
                               "  - keys: cd\n"
                               "    text: y\n");
  std::string pack = dir.write("line 5/pack.yaml", "chords:\n  - keys: zz\n    text: q\n");
  struct Case { std::string error; std::string file; std::uint64_t line, column; };
  const Case cases[] = {
      {main + ": did not find expected key at line 4 column 3", main, 4, 3},
      {pack + ": mapping values are not allowed at line 2 column 9", pack, 2, 9},
      // the folder "line 5" is part of the file, not a location
      {pack + ": duplicate keys 'zz'", pack, 2, 0},
      // no file prefix: the configuration path, and the line of the chord's item there
      {"chord 'cd': unknown placeholder", main, 4, 0},
      {"something about keys 'ab' here", main, 2, 0},
      {"chord 'qq' is not anywhere", main, 0, 0},
      // a chord of a pack named without a file is looked for in the main file only
      {"chord 'zz': bad", main, 0, 0},
      {"no colon at all", main, 0, 0},
      // a line number past 64 bits falls back to the item search
      {main + ": chord 'cd' at line 99999999999999999999", main, 4, 0},
  };
  for (const auto& c : cases) {
    agent::ErrorLocation got = agent::locate_error(c.error, main);
    EXPECT_EQ(got.file, c.file) << c.error;
    EXPECT_EQ(got.line, c.line) << c.error;
    EXPECT_EQ(got.column, c.column) << c.error;
    EXPECT_EQ(got.message, c.error);
  }
}

}  // namespace
