// The road of a chord across processes: `quillmar-daemon run` on a shared desktop held by
// `quillmar-desktop serve`, a window opened and the chord typed with the control tool, the output
// read back from the window with the control tool.
#include <gtest/gtest.h>

#include "core/sys/process.h"
#include "tests/support/daemon.h"
#include "tests/support/running.h"

namespace {

using namespace std::chrono_literals;

class RoadAcrossProcesses : public ::testing::Test {
 protected:
  qmtest::TempDir home;
  qmtest::Broker broker{home / "desktop"};
  std::string config = home / "cfg/quillmar.yml";

  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"HOME", home.path()}, {"TZ", "UTC"}, {"QUILLMAR_DESKTOP", broker.folder()}, {"QUILLMAR_CONFIG", config}};
  }
  // One control-tool command, run to its end; gives its standard output.
  std::string control(std::vector<std::string> args) const {
    sys::Command command;
    command.program = QM_DESKTOP_BIN;
    command.args = std::move(args);
    command.env_set = env();
    auto ran = sys::run(command, "", 20s);
    EXPECT_TRUE(ran) << (ran ? "" : ran.error());
    if (!ran) return "";
    EXPECT_EQ(ran->status.code, 0) << ran->err;
    return ran->out;
  }
  bool started() const {
    return qmtest::wait_until([&] {
      return qmtest::read_file(home / ".local/state/quillmar/quillmar.log").find(R"("ev":"start")") != std::string::npos;
    });
  }
};

TEST_F(RoadAcrossProcesses, ChordTypedWithTheControlToolReachesTheWindow) {
  home.write("cfg/quillmar.yml",
             "chords:\n"
             "  - keys: tt\n"
             "    text: \"hello\\tthere\\nfriend\"\n");
  qmtest::Background daemon(QM_DAEMON_BIN, {"run"}, env(), {"USERPROFILE", "QUILLMAR_RESTART"});
  ASSERT_TRUE(started());
  std::string window = control({"open", "com.apple.TextEdit", "Notes"});
  while (!window.empty() && (window.back() == '\n' || window.back() == ' ')) window.pop_back();
  ASSERT_FALSE(window.empty());
  // The tap may be a moment behind the start record: fire until the window answers.
  bool typed = qmtest::wait_until(
      [&] {
        if (!control({"text", window}).empty()) return true;
        control({"flags", "cmd", "alt"});
        control({"type", "tt"});
        control({"flags"});
        return qmtest::wait_until([&] { return !control({"text", window}).empty(); }, 1s);
      },
      20s);
  ASSERT_TRUE(typed);
  // The first characters show before the last ones are typed.
  qmtest::wait_until([&] { return control({"text", window}) == "hello\tthere\nfriend"; }, 5s);
  EXPECT_EQ(control({"text", window}), "hello\tthere\nfriend");
  EXPECT_TRUE(daemon.running());
}

}  // namespace
