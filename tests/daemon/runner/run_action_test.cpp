// Running one `run:` action with the test sidecar: how it ends, what of its error output is kept,
// what it is given, and that nothing it started outlives a time-out.
#include "daemon/runner/run_action.h"

#include <csignal>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "daemon/runner/running_keys.h"
#include "daemon/worker/run_finished.h"
#include "tests/support/daemon.h"
#include "tests/support/running.h"

namespace {

using namespace std::chrono_literals;
using qmtest::TempDir;

const std::string STUB = QM_BINARY_DIR "/qm-ulk-stub";

runner::RunResult run(std::vector<std::string> args, std::uint32_t timeout_ms = 5000, bool sensitive = false) {
  args.insert(args.begin(), "ulk");
  runner::RunJob job{args, "k", std::chrono::steady_clock::now(), timeout_ms, sensitive};
  return runner::run_job(job, STUB);
}

// Waits until the process is gone (or left only as a zombie waiting for its new parent).
bool gone(int pid) {
  return qmtest::wait_until([pid] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
  });
}

TEST(RunJob, HowItEnded) {
  struct Case {
    std::vector<std::string> args;
    std::uint32_t timeout_ms;
    std::string outcome;
    std::string err;
  };
  const Case cases[] = {
      {{}, 5000, "exit 0", ""},
      {{"err", "  bad input\n\n", "exit", "2"}, 5000, "exit 2", "bad input"},
      {{"err", "dying", "kill-self"}, 5000, "killed", "dying"},
      {{"err", "slow", "sleep", "10000"}, 300, "timed out", "slow"},
      // a time-out of 0 counts as 1 ms
      {{"sleep", "10000"}, 0, "timed out", ""},
  };
  for (const Case& c : cases) {
    runner::RunResult got = run(c.args, c.timeout_ms);
    EXPECT_EQ(got.keys, "k");
    EXPECT_EQ(worker::run_outcome_text(got.outcome), c.outcome) << c.args.size();
    EXPECT_EQ(got.stderr_text, c.err);
  }
}

TEST(RunJob, TimedOutNearItsTimeOut) {
  runner::RunResult got = run({"sleep", "10000"}, 300);
  ASSERT_TRUE(std::holds_alternative<runner::TimedOut>(got.outcome));
  EXPECT_GE(got.elapsed_ms, 300);
  EXPECT_LT(got.elapsed_ms, 3000);
}

TEST(RunJob, NotFoundOrNotStarted) {
  runner::RunJob job{{"ulk"}, "k", std::chrono::steady_clock::now(), 1000, false};
  EXPECT_EQ(worker::run_outcome_text(runner::run_job(job, std::nullopt).outcome), "ulk not found (bundle or PATH)");
  EXPECT_EQ(worker::run_outcome_text(runner::run_job(job, "/nonexistent/ulk").outcome),
            "cannot start ulk: No such file or directory");
}

// 50 lines of 99 characters and a line feed: the last 2000 characters are the last 20 lines,
// whose final line feed the trimming takes off.
TEST(RunJob, ErrorOutputKeptToItsLastTwoThousandCharacters) {
  runner::RunResult got = run({"err", "start\n", "err-fill", "50"});
  std::string line(99, 'e');
  std::string expected = line;
  for (int i = 1; i < 20; ++i) expected += "\n" + line;
  EXPECT_EQ(got.stderr_text, expected);

  // Several characters a byte sequence, and bad bytes: counted as characters all the same.
  std::string wide;
  for (int i = 0; i < 2500; ++i) wide += "\xe2\x82\xac";  // the euro sign
  got = run({"err", "\xff" + wide + "\xff"});
  std::string want;
  for (int i = 0; i < 1999; ++i) want += "\xe2\x82\xac";
  EXPECT_EQ(got.stderr_text, want + "\xef\xbf\xbd");
}

TEST(RunJob, SecretOutputKeepsNoErrorOutput) {
  runner::RunResult got = run({"err", "token=abc", "exit", "1"}, 5000, true);
  EXPECT_EQ(worker::run_outcome_text(got.outcome), "exit 1");
  EXPECT_EQ(got.stderr_text, "");
}

// The first word names the sidecar and is not passed on; each word is one argument, shell
// characters included; the environment says not to install skills.
TEST(RunJob, ArgumentsGoDirectlyWithTheSidecarEnvironment) {
  TempDir dir;
  std::string out = dir / "out", env = dir / "env";
  runner::RunResult got = run({"write", out, "a b; $(touch x) 'q'", "env", "ULK_NO_SKILL_AUTOINSTALL", env});
  EXPECT_EQ(worker::run_outcome_text(got.outcome), "exit 0");
  EXPECT_EQ(qmtest::read_file(out), "a b; $(touch x) 'q'");
  EXPECT_EQ(qmtest::read_file(env), "1");
}

// A time-out kills what the sidecar started too; after a normal end, a process it left holding
// the error pipe does not hold up the result.
TEST(RunJob, ProcessGroupKilledAtTimeOutAndLeftoversNotWaitedFor) {
  TempDir dir;
  std::string pid_file = dir / "pid";
  runner::RunResult got = run({"spawn-sleeper", pid_file, "sleep", "10000"}, 300);
  EXPECT_TRUE(std::holds_alternative<runner::TimedOut>(got.outcome));
  int sleeper = std::stoi(qmtest::read_file(pid_file));
  EXPECT_TRUE(gone(sleeper));

  auto started = std::chrono::steady_clock::now();
  got = run({"spawn-sleeper", pid_file, "err", "left", "exit", "0"}, 20000);
  auto took = std::chrono::steady_clock::now() - started;
  sleeper = std::stoi(qmtest::read_file(pid_file));
  ::kill(sleeper, SIGKILL);
  EXPECT_EQ(worker::run_outcome_text(got.outcome), "exit 0");
  EXPECT_EQ(got.stderr_text, "left");
  EXPECT_LT(took, 5s);
}

// The action reports once and only then lets its keys fire again.
TEST(RunAction, ReportsOnceThenReleasesTheKeys) {
  ASSERT_TRUE(runner::claim_keys("rk"));
  EXPECT_FALSE(runner::claim_keys("rk"));
  std::vector<std::string> seen;
  bool running_when_reported = false;
  runner::RunJob job{{"ulk"}, "rk", std::chrono::steady_clock::now(), 1000, false};
  ::setenv("PATH", "/nonexistent", 1);
  runner::run_action(job, [&](runner::RunResult r) {
    seen.push_back(worker::run_outcome_text(r.outcome));
    running_when_reported = runner::keys_running("rk");
  });
  EXPECT_EQ(seen, std::vector<std::string>{"ulk not found (bundle or PATH)"});
  EXPECT_TRUE(running_when_reported);
  EXPECT_FALSE(runner::keys_running("rk"));
}

TEST(RunAction, StartedOnItsOwnThread) {
  ASSERT_TRUE(runner::claim_keys("th"));
  std::promise<runner::RunResult> reported;
  runner::RunJob job{{"ulk"}, "th", std::chrono::steady_clock::now(), 1000, false};
  ASSERT_TRUE(runner::start_action(job, [&](runner::RunResult r) { reported.set_value(std::move(r)); }));
  auto future = reported.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get().keys, "th");
  EXPECT_TRUE(qmtest::wait_until([] { return !runner::keys_running("th"); })) << "th still running";
}

}  // namespace
