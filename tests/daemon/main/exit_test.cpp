// Ending the daemon right after a paste: the user's clipboard comes back before the process goes,
// whether the menu's Quit or a termination signal ends it. The real daemon on a shared desktop.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/desktop_daemon.h"

namespace {

using namespace std::chrono_literals;

class EndingAfterAPaste : public qmtest::DaemonOnDesktop {};

TEST_F(EndingAfterAPaste, TheUsersClipboardComesBack) {
  home.write("cfg/quillmar.yml",
             "inject: paste\n"
             "chords:\n"
             "  - {keys: p, text: pasted words}\n"
             "  - {keys: c, shape: circle, text: qm}\n");
  struct Case {
    const char* what;
    const char* chord;
    int signal;  // 0: the menu's Quit
  };
  const Case cases[] = {
      {"text, Quit", "p", 0},
      {"text, SIGTERM", "p", SIGTERM},
      {"text, SIGINT", "p", SIGINT},
      {"picture, SIGTERM", "c", SIGTERM},
  };
  std::size_t ended = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(start()) << show();
    tool({"clipboard", "the user's own words"});
    std::string window = open_window("com.apple.TextEdit", c.what);
    ASSERT_FALSE(window.empty());
    fire(c.chord);
    // Pasted: the restore is still to come. (On a busy machine the application may take the
    // command-V after the restore and paste the user's own words: nothing is lost then either.)
    ASSERT_TRUE(qmtest::wait_until([&] { return !text(window).empty(); })) << show();
    if (c.signal == 0) {
      tool({"click", "quit"});
    } else {
      ASSERT_TRUE(daemon->signal(c.signal));
    }
    ASSERT_TRUE(qmtest::wait_until([&] { return !daemon->running(); }, 10s));
    if (c.signal == 0) {
      EXPECT_EQ(daemon->exit_code(), 0);
    }
    EXPECT_EQ(tool({"clipboard"}), "the user's own words");
    // And its `stop` record is in the event log, written before the process went.
    std::string log = qmtest::read_file(home / ".local/state/quillmar/quillmar.log");
    std::size_t stops = 0;
    for (auto at = log.find(R"("ev":"stop")"); at != std::string::npos; at = log.find(R"("ev":"stop")", at + 1)) ++stops;
    EXPECT_EQ(stops, ++ended) << log;
  }
}

}  // namespace
