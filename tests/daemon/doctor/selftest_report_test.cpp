// The self-test's plain parts: the window's view file, quoted texts, the report and its folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "daemon/doctor/bench_stats.h"
#include "daemon/doctor/selftest_report.h"
#include "tests/support/daemon.h"

namespace {

using doctor::CheckResult;

TEST(SelftestReport, ViewFileReadsTheKeyFlagOnlyFromAnExactFirstLine) {
  struct Case {
    const char* file;
    bool key;
    const char* text;
  };
  // The flag needs the first line to be exactly "1" and closed by a newline: "11" fails, and so
  // does a lone "1", which might be a file cut short. The text is what follows the first newline,
  // so without one it is empty.
  const Case cases[] = {
      {"1\nhello\n", true, "hello\n"}, {"0\nx", false, "x"}, {"11\nx", false, "x"},
      {"1", false, ""},                {"", false, ""},      {"1\n", true, ""},
  };
  for (const Case& c : cases) {
    auto view = doctor::parse_view(c.file);
    EXPECT_EQ(view.key, c.key) << c.file;
    EXPECT_EQ(view.text, c.text) << c.file;
  }
  // Writing adds no newline after the text and leaves the tab as it is.
  EXPECT_EQ(doctor::format_view(true, "a\tb"), "1\na\tb");
}

TEST(SelftestReport, QuotedTextsAndTrailingNewlines) {
  EXPECT_EQ(doctor::quoted("a\tb\nc"), "\"a\\tb\\nc\"");
  // Quotes and backslashes are escaped, while the accented letter passes through unchanged.
  EXPECT_EQ(doctor::quoted("say \"hi\" \\ \u00e9"), "\"say \\\"hi\\\" \\\\ \u00e9\"");
  EXPECT_EQ(doctor::quoted(""), "\"\"");
  EXPECT_EQ(doctor::without_trailing_newlines("bold and it\n\n"), "bold and it");
  EXPECT_EQ(doctor::without_trailing_newlines("a\nb"), "a\nb");
}

TEST(SelftestReport, ReportCountsPassesAndEscapesBars) {
  std::vector<CheckResult> rows{{"own window is key", true, ""}, {"tp \u2192 rich md paste", false, "got \"a|b\""}};
  // A bare bar inside a detail would start a new table cell, so it is written as "\|". The empty
  // detail keeps its column.
  EXPECT_EQ(doctor::selftest_report(rows, "0.0.1"),
            "# quillmar macOS selftest\n"
            "\n"
            "0.0.1 \u2014 1/2 passed\n"
            "\n"
            "| check | result | detail |\n"
            "|---|---|---|\n"
            "| own window is key | PASS |  |\n"
            "| tp \u2192 rich md paste | FAIL | got \"a\\|b\" |\n");
}

TEST(SelftestReport, PrivateFolderIsCreatedClosedAndLinksAreRefused) {
  qmtest::TempDir dir;
  std::string fresh = dir / "st";
  EXPECT_EQ(doctor::private_folder_problem(fresh), "");
  struct stat st{};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(doctor::private_folder_problem(fresh), "");  // an existing own folder is fine

  std::filesystem::create_symlink(fresh, dir / "link");
  // The link leads to the very folder accepted above, so it is refused for being a link and not
  // for where it points.
  EXPECT_EQ(doctor::private_folder_problem(dir / "link"), dir / "link" + " is a symbolic link; refusing to use it");
  dir.write("file", "x");
  EXPECT_EQ(doctor::private_folder_problem(dir / "file"), dir / "file" + " is not a folder");
}

TEST(BenchStats, NearestRankWithHalvesRoundedAway) {
  EXPECT_EQ(doctor::bench_stats({}), "no samples");
  // The samples are sorted first, and the position is the fraction of n - 1, rounded. For four
  // samples p50 is 3 × 0.5 = 1.5, which rounds to position 2 and gives 3, and p95 is 2.85, which
  // rounds to 3 and gives 4.
  EXPECT_EQ(doctor::bench_stats({4, 1, 3, 2}), "n=4 p50=3.000 p95=4.000 max=4.000 ms");
  EXPECT_EQ(doctor::bench_stats({0.25}), "n=1 p50=0.250 p95=0.250 max=0.250 ms");
  EXPECT_EQ(doctor::bench_stats({5, 1, 2}), "n=3 p50=2.000 p95=5.000 max=5.000 ms");
  std::string long_text = doctor::bench_long_text();
  // The sentence with its space is 45 characters, so four copies fill 180 and the fifth is cut
  // after 20.
  EXPECT_EQ(long_text.size(), 200u);
  EXPECT_EQ(long_text.substr(0, 46), "The quick brown fox jumps over the lazy dog. T");
  EXPECT_EQ(long_text.substr(180), "The quick brown fox ");
}

}  // namespace
