/*
 * Runs small shell scripts as child processes to check starting, feeding, reading, timing out and
 * reaping them. sys::run does the whole cycle in one call, while sys::spawn returns a child whose
 * pipes and end the caller handles, finishing with sys::wait. A child that fails or is killed is
 * still a successful result, with the outcome in its status; an error is kept for a program that
 * could not be started.
 */
#include "core/sys/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

using namespace std::chrono_literals;

sys::Command sh(std::string script) {
  sys::Command c;
  c.program = "/bin/sh";
  // The whole script is one argument after -c, so the shell, not this code, splits and expands it.
  c.args = {"-c", std::move(script)};
  return c;
}

TEST(Process, RunCapturesOutputsAndExitCode) {
  // One of `code` and `signal` is set in each case: a child either exits with a number or is ended
  // by a signal.
  struct Case { std::string script; std::string input; std::string out; std::string err; std::optional<int> code; std::optional<int> signal; };
  // In the last case the child closes its standard input unread, so writing the input may meet a
  // pipe without a reader; that must not turn into an error or kill the test program.
  const Case cases[] = {
      {"echo hello", "", "hello\n", "", 0, std::nullopt},
      {"echo oops >&2; exit 3", "", "", "oops\n", 3, std::nullopt},
      {"tr a-z A-Z", "quiet words", "QUIET WORDS", "", 0, std::nullopt},
      {"kill -TERM $$", "", "", "", std::nullopt, SIGTERM},
      {"exec 0<&-; echo closed", "input nobody reads", "closed\n", "", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = sys::run(sh(c.script), c.input, 20s);
    ASSERT_TRUE(got.ok()) << c.script << ": " << got.error();
    EXPECT_EQ(got->out, c.out) << c.script;
    EXPECT_EQ(got->err, c.err) << c.script;
    EXPECT_EQ(got->status.code, c.code) << c.script;
    EXPECT_EQ(got->status.signal, c.signal) << c.script;
    EXPECT_FALSE(got->status.timed_out) << c.script;
  }
}

TEST(Process, LargeInputAndOutputDoNotDeadlock) {
  // 4 MiB is far more than a pipe normally holds. cat stops reading when its output pipe is full,
  // so writing all the input before reading any output would leave both sides waiting forever.
  std::string big(4 << 20, 'x');
  auto got = sys::run(sh("cat; cat /dev/null >&2"), big, 60s);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->out.size(), big.size());
  EXPECT_EQ(got->status.code, 0);
}

TEST(Process, KilledWhenTheTimeOutPasses) {
  auto start = std::chrono::steady_clock::now();
  // exec puts sleep in the shell's place, so the kill hits the sleeping process itself and no
  // grandchild is left holding the output pipes.
  auto got = sys::run(sh("exec sleep 30"), "", 100ms);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_TRUE(got->status.timed_out);
  EXPECT_EQ(got->status.signal, SIGKILL);
  // Well under the 30 seconds of the sleep, with wide room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);

  auto child = sys::spawn(sh("exec sleep 30"));
  ASSERT_TRUE(child.ok());
  auto status = sys::wait(*child, 50ms);
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(status->timed_out);
  EXPECT_EQ(child->pid, -1);  // reaped
}

TEST(Process, WaitGivesTheExitCodeWhenTheChildEndsInTime) {
  auto child = sys::spawn(sh("exit 7"));
  ASSERT_TRUE(child.ok());
  auto status = sys::wait(*child, 20s);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->code, 7);
  EXPECT_FALSE(status->timed_out);
}

TEST(Process, MissingProgramIsAnErrorWithTheSystemText) {
  sys::Command c;
  c.program = "/nonexistent/ulk";
  auto got = sys::spawn(c);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "No such file or directory");
}

TEST(Process, PipeReadEndCarriesStandardError) {
  auto c = sh("echo to-err >&2");
  c.err = sys::Stdio::Pipe;
  auto child = sys::spawn(c);
  ASSERT_TRUE(child.ok());
  EXPECT_EQ(child->stdout_fd, -1);
  std::string err = sys::read_all(child->stderr_fd);
  // Marks the pipe as no longer held, with the same -1 that stdout_fd shows when no pipe was asked
  // for.
  child->stderr_fd = -1;
  EXPECT_EQ(err, "to-err\n");
  EXPECT_EQ(sys::wait(*child)->code, 0);
}

TEST(Process, EnvironmentChanges) {
  setenv("QM_PROCESS_TEST_GONE", "still here", 1);
  // ${NAME-unset} gives "unset" only for a variable that does not exist; one set to empty would
  // print nothing after the bar, so removal and emptying are told apart.
  auto c = sh("echo \"$QM_PROCESS_TEST_SET|${QM_PROCESS_TEST_GONE-unset}\"");
  c.env_set = {{"QM_PROCESS_TEST_SET", "1"}};
  c.env_unset = {"QM_PROCESS_TEST_GONE"};
  auto got = sys::run(c, "", 20s);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->out, "1|unset\n");
}

// A child does not inherit the pipes this process holds for another child.
TEST(Process, ChildrenInheritNoPipesOfOtherChildren) {
  auto holder = sh("exec sleep 30");
  holder.in = holder.out = holder.err = sys::Stdio::Pipe;
  auto held = sys::spawn(holder);
  ASSERT_TRUE(held.ok());
  sys::Command ls;
  ls.program = "/bin/ls";
  ls.args = {"-1", "/proc/self/fd"};
  auto got = sys::run(ls, "", 20s);
  // The numbers are copied before close_pipes runs, and the holder is ended before the assertions,
  // because a failing ASSERT returns at once and would leave the sleep running.
  const int ours[] = {held->stdin_fd, held->stdout_fd, held->stderr_fd};
  sys::close_pipes(*held);
  sys::wait(*held, 0ms);
  ASSERT_TRUE(got.ok());
  // The newlines on both sides make it a match of a whole line: 5 is not found inside 15.
  for (int fd : ours) EXPECT_EQ(got->out.find("\n" + std::to_string(fd) + "\n"), std::string::npos) << fd << " in\n" << got->out;
}

}  // namespace
