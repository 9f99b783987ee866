// Black-box: many `add` runs at once on one configuration. Each holds the configuration's lock from
// its first read to its history entry, so every run's chord is kept and each is recorded once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "daemon/history/entry.h"
#include "tests/support/daemon.h"

namespace {

TEST(AddConcurrently, SixteenAddsAllLand) {
  qmtest::TempDir home;
  std::string config = home.write("quillmar.yml", "chords:\n  - keys: ab\n    text: x\n");
  constexpr int kRuns = 16;
  std::vector<qmtest::Outcome> outcomes(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    threads.emplace_back([&, i] {
      qmtest::Invocation run;
      run.args = {"add", "--keys", "k" + std::to_string(i), "--text", "body " + std::to_string(i)};
      run.home = home.path();
      run.config = config;
      outcomes[static_cast<std::size_t>(i)] = qmtest::run_daemon(run);
    });
  }
  for (std::thread& t : threads) t.join();

  for (int i = 0; i < kRuns; ++i) {
    const qmtest::Outcome& got = outcomes[static_cast<std::size_t>(i)];
    EXPECT_EQ(got.code, 0) << got;
    EXPECT_TRUE(got.out.starts_with("added super+k" + std::to_string(i) + " to " + config)) << got;
  }
  const std::string text = qmtest::read_file(config);
  for (int i = 0; i < kRuns; ++i) {
    EXPECT_NE(text.find("  - keys: k" + std::to_string(i) + "\n    text: \"body " + std::to_string(i) + "\"\n"),
              std::string::npos) << "k" << i << " missing from\n" << text;
  }

  qmtest::Invocation check;
  check.args = {"check"};
  check.home = home.path();
  check.config = config;
  qmtest::Outcome checked = qmtest::run_daemon(check);
  EXPECT_EQ(checked.code, 0) << checked;
  EXPECT_NE(checked.out.find("17 chords"), std::string::npos) << checked;

  // One baseline of the file as it was, then one entry for each add.
  std::vector<std::string> summaries;
  for (const history::Entry& e : std::vector<history::Entry>(history::read_entries(home / ".history").value())) summaries.push_back(e.source + ": " + e.summary);
  ASSERT_EQ(summaries.size(), kRuns + 1u);
  EXPECT_EQ(summaries[0], "hand-edit: baseline (first snapshot)");
  std::vector<std::string> adds(summaries.begin() + 1, summaries.end());
  std::vector<std::string> expected;
  for (int i = 0; i < kRuns; ++i) expected.push_back("cli: add chord k" + std::to_string(i));
  std::sort(adds.begin(), adds.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(adds, expected);
  // No temporary is left behind.
  for (const auto& e : std::filesystem::directory_iterator(home.path())) {
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
  }
}

}  // namespace
