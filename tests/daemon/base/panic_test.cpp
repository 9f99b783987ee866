/*
 * Checks how the process ends when an exception escapes a thread, and when a thread asks for an
 * exit. The hook is installed first, then a log channel whose records are echoed to standard
 * error, then something throws. Each scenario runs in a death-test child, because the hook and the
 * log sender are set for the whole process.
 */
#include "daemon/base/panic.h"
#include "daemon/base/exit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "daemon/log/send.h"
#include "tests/support/daemon.h"

namespace {

// Prints every event-log record on standard error, standing in for the log writer.
void echo_log_records() {
  auto [tx, rx] = sys::bounded<log_::LogRecord>(log_::CHANNEL_CAPACITY);
  log_::install_sender(std::move(tx));
  // Detached because the loop runs until the channel closes, and the child dies before that;
  // joining here would block the caller before it could throw.
  std::thread([rx = std::move(rx)]() mutable {
    while (auto record = rx.recv()) {
      if (auto* e = std::get_if<log_::Error>(&*record)) std::fprintf(stderr, "log %s: %s\n", e->ev, e->error.c_str());
    }
  }).detach();
}

void throw_on_a_named_thread() {
  main_::install_panic_hook(log_::send_panic);
  echo_log_records();
  main_::spawn_thread("qm-test", [] { throw std::runtime_error("boom"); }).join();
}

void throw_on_main() {
  main_::install_panic_hook(log_::send_panic);
  echo_log_records();
  main_::run_thread_body("main", [] { throw std::logic_error("bad state"); });
}

TEST(PanicHookDeathTest, EscapingExceptionIsLoggedThenThePreviousHandlerEndsTheProcess) {
  // This style runs the test binary again for the child, so the threads started there do not
  // depend on a fork of a process that already has some.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The record, then the default handler's own report of the exception.
  EXPECT_DEATH(throw_on_a_named_thread(),
               "log panic: thread 'qm-test' panicked: boom\n(.|\n)*what\\(\\): +boom");
  EXPECT_DEATH(throw_on_main(), "log panic: thread 'main' panicked: bad state\n(.|\n)*what\\(\\): +bad state");
}

void throw_on_a_plain_thread() {
  main_::install_panic_hook(log_::send_panic);
  echo_log_records();
  std::thread([] {
    // The name is set from inside the thread. Linux allows 15 characters plus the terminator;
    // "qm-plain" has 8.
    pthread_setname_np(pthread_self(), "qm-plain");
    throw std::runtime_error("escaped");
  }).join();
}

TEST(PanicHookDeathTest, ThreadStartedWithoutTheWrapperIsNamedAsTheSystemKnowsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(throw_on_a_plain_thread(), "log panic: thread 'qm-plain' panicked: escaped\n");
}

// No receiver is started here, and an int has no what() text, so only the runtime's own report is
// expected.
TEST(PanicHookDeathTest, WithoutALogChannelThePanicStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        main_::install_panic_hook(log_::send_panic);
        main_::spawn_thread("qm-quiet", [] { throw 42; }).join();
      },
      "terminate called after throwing an instance of 'int'");
}

}  // namespace

namespace {

TEST(ExitFromThreadDeathTest, FlushesBufferedOutputAndEndsWithTheCode) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must see the folder made here
  qmtest::TempDir dir;
  const std::string path = dir / "out.txt";
  EXPECT_EXIT(
      {
        std::FILE* out = std::fopen(path.c_str(), "we");
        std::fputs("pending line", out);  // still in the stream's buffer
        std::thread([] { main_::exit_from_thread(3); }).join();
      },
      ::testing::ExitedWithCode(3), "");
  // The text can only be here if the exit flushed the stream, as nothing closes it.
  EXPECT_EQ(qmtest::read_file(path), "pending line");
}

}  // namespace
