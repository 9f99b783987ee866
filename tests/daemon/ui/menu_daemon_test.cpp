// The status menu of the real daemon on a shared desktop, driven with the desktop's control tool
// as a person would: clicks on the menu, answers to the folder panel, and the menu read back with
// `quillmar-desktop show`.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "core/sys/lock.h"
#include "core/sys/process.h"
#include "tests/support/daemon.h"
#include "tests/support/running.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class MenuOnTheDesktop : public ::testing::Test {
 protected:
  qmtest::TempDir home;
  qmtest::Broker broker{home / "desktop"};
  std::string config = home / "cfg/quillmar.yml";

  std::unique_ptr<qmtest::Background> start() const {
    return std::make_unique<qmtest::Background>(
        QM_DAEMON_BIN, std::vector<std::string>{"run"},
        std::vector<std::pair<std::string, std::string>>{
            {"HOME", home.path()}, {"TZ", "UTC"}, {"QUILLMAR_DESKTOP", broker.folder()}, {"QUILLMAR_CONFIG", config}},
        std::vector<std::string>{"USERPROFILE", "QUILLMAR_RESTART", "VISUAL", "EDITOR"});
  }
  // Runs the control tool; gives its standard output.
  std::string tool(std::vector<std::string> args) const {
    sys::Command command;
    command.program = QM_DESKTOP_BIN;
    command.args = std::move(args);
    command.env_set = {{"HOME", home.path()}, {"QUILLMAR_DESKTOP", broker.folder()}};
    auto ran = sys::run(command, "", 20s);
    return ran ? ran->out : "";
  }
  std::string show() const { return tool({"show"}); }
  // A command run to its end against the same configuration and desktop.
  qmtest::Outcome command(std::vector<std::string> args) const {
    qmtest::Invocation invocation;
    invocation.args = std::move(args);
    invocation.home = home.path();
    invocation.config = config;
    invocation.env = {{"QUILLMAR_DESKTOP", broker.folder()}};
    invocation.timeout = 20s;
    return qmtest::run_daemon(invocation);
  }
  // Waits until `show` holds the line.
  bool shows(const std::string& line) const {
    return qmtest::wait_until([&] { return show().find(line) != std::string::npos; });
  }
};

TEST_F(MenuOnTheDesktop, PauseReloadAndPacksFromTheMenu) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
  auto daemon = start();
  ASSERT_TRUE(shows("  [status] \u25cf Active \u00b7 1 chords (disabled)\n")) << show();
  std::string menu = show();
  EXPECT_NE(menu.find("status item: icon template, tooltip \"quillmar\""), std::string::npos) << menu;
  EXPECT_NE(menu.find("  [pause] Pause\n"), std::string::npos) << menu;
  EXPECT_NE(menu.find("    [super:cmd+alt] \u2713 \u2318\u2325  (cmd+alt)\n"), std::string::npos) << menu;
  EXPECT_NE(menu.find("    [packs-none] No packs yet (disabled)\n"), std::string::npos) << menu;

  tool({"click", "pause"});
  ASSERT_TRUE(shows("  [pause] Resume\n")) << show();
  EXPECT_NE(show().find("  [status] \u23f8 Paused (disabled)\n"), std::string::npos);
  tool({"click", "pause"});
  ASSERT_TRUE(shows("  [pause] Pause\n")) << show();

  // A pack file appears; Reload lists it and flashes the count.
  home.write("cfg/packs/work.yml", "chords:\n  - keys: w\n    text: from work\n");
  tool({"click", "reload"});
  ASSERT_TRUE(shows("    [pack:packs/work.yml] work\n")) << show();
  EXPECT_TRUE(shows("  [status] Reloaded \u00b7 1 chords (disabled)\n")) << show();

  tool({"click", "pack:packs/work.yml"});
  ASSERT_TRUE(shows("    [pack:packs/work.yml] \u2713 work\n")) << show();
  EXPECT_EQ(qmtest::read_file(config), "chords:\n  - keys: a\n    text: one\ninclude:\n  - packs/work.yml\n");
  tool({"click", "pack:packs/work.yml"});
  ASSERT_TRUE(shows("    [pack:packs/work.yml] work\n")) << show();
  EXPECT_EQ(qmtest::read_file(config), "chords:\n  - keys: a\n    text: one\ninclude:\n  # - packs/work.yml\n");

  tool({"click", "super:ctrl+alt"});
  ASSERT_TRUE(shows("    [super:ctrl+alt] \u2713 \u2303\u2325  (ctrl+alt)\n")) << show();
  EXPECT_TRUE(qmtest::read_file(config).starts_with("super: ctrl+alt\n"));
  EXPECT_TRUE(daemon->running());
}

// Once a pack is included its folder is watched as well; the configuration folder's own files
// (the main file edited by hand, a vault created later) must go on being reloaded.
TEST_F(MenuOnTheDesktop, HandEditsAndANewVaultAreReloadedAfterAPackIsIncluded) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
  auto daemon = start();
  ASSERT_TRUE(shows("  [status] \u25cf Active \u00b7 1 chords (disabled)\n")) << show();
  ASSERT_TRUE(shows("  [secrets] Secrets: none (secrets.qmv) (disabled)\n")) << show();
  auto pack = command({"pack", "new", "work"});
  ASSERT_EQ(pack.code, 0) << pack;
  ASSERT_TRUE(shows("    [pack:packs/work.yml] \u2713 work\n")) << show();

  const std::string history_path = home / "cfg/.history/history.ndjson";
  auto hand_edits = [&] {
    std::string history = qmtest::read_file(history_path);
    std::size_t n = 0;
    for (std::size_t at = history.find(R"("source":"hand-edit")"); at != std::string::npos;
         at = history.find(R"("source":"hand-edit")", at + 1))
      ++n;
    return n;
  };
  std::size_t edits_before = hand_edits();
  std::string text = qmtest::read_file(config);
  ASSERT_EQ(text.find("chords:\n  - keys: a\n    text: one\n"), 0u) << text;
  text.insert(std::string_view("chords:\n  - keys: a\n    text: one\n").size(), "  - keys: b\n    text: two\n");
  home.write("cfg/quillmar.yml", text);
  EXPECT_TRUE(shows("  [status] \u25cf Active \u00b7 2 chords (disabled)\n")) << show() << qmtest::read_file(config);
  EXPECT_EQ(hand_edits(), edits_before + 1) << qmtest::read_file(history_path);

  home.write("cfg/secrets.qmv", "a vault made elsewhere");
  EXPECT_TRUE(shows("  [secrets] Unlock secrets\u2026\n")) << show();
  EXPECT_TRUE(daemon->running());
}

// The worker types a chord to its end before it takes the next message; Pause and Quit must not
// wait behind a long chord for their turn.
TEST_F(MenuOnTheDesktop, PauseAndQuitAreServedWhileAChordIsBeingTyped) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: w\n    text: 'before{delay:60000}after'\n");
  auto daemon = start();
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 1 chords")) << show();
  std::string window = tool({"open", "com.apple.TextEdit", "Notes"});
  while (!window.empty() && (window.back() == '\n' || window.back() == ' ')) window.pop_back();
  ASSERT_FALSE(window.empty());
  auto text = [&] { return tool({"text", window}); };
  // Fires the chord until the window holds `expected` (the tap may be a moment behind the menu).
  auto fire_until = [&](const std::string& expected) {
    return qmtest::wait_until(
        [&] {
          tool({"flags", "cmd", "alt"});
          tool({"type", "w"});
          tool({"flags"});
          return qmtest::wait_until([&] { return text() == expected; }, 2s);
        },
        20s);
  };

  ASSERT_TRUE(fire_until("before")) << text();
  tool({"click", "pause"});
  ASSERT_TRUE(shows("  [pause] Resume\n")) << show();  // well within the chord's minute
  EXPECT_EQ(text(), "before");  // the rest of the chord is not typed after the pause
  std::string log = qmtest::read_file(home / ".local/state/quillmar/quillmar.log");
  EXPECT_NE(log.find(R"("keys":"w","ms":)"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("ok":false,"path":"error")"), std::string::npos) << log;

  tool({"click", "pause"});
  ASSERT_TRUE(shows("  [pause] Pause\n")) << show();
  ASSERT_TRUE(fire_until("beforebefore")) << text();
  tool({"click", "quit"});
  EXPECT_TRUE(qmtest::wait_until([&] { return !daemon->running(); })) << "still typing";
  EXPECT_EQ(daemon->exit_code(), 0);
  EXPECT_EQ(text(), "beforebefore");
}

// A command holding the configuration (a long import, one stopped with Ctrl-Z) must not freeze the
// daemon: a menu write says the configuration is busy, and chords go on firing.
TEST_F(MenuOnTheDesktop, AMenuWriteWhileACommandHoldsTheConfigurationSaysItIsBusy) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
  auto daemon = start();
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 1 chords")) << show();
  std::string window = tool({"open", "com.apple.TextEdit", "Notes"});
  while (!window.empty() && (window.back() == '\n' || window.back() == ' ')) window.pop_back();
  ASSERT_FALSE(window.empty());

  auto held = sys::FileLock::acquire(config);  // as a command between its first read and its commit
  ASSERT_TRUE(held.ok());
  tool({"click", "super:ctrl+alt"});
  EXPECT_TRUE(shows("overlay: visible, last: \"the configuration is busy (another quillmar command is changing it); "
                    "try again\""))
      << show();
  EXPECT_EQ(qmtest::read_file(config), "chords:\n  - keys: a\n    text: one\n");
  // The worker is free: a chord fires meanwhile.
  EXPECT_TRUE(qmtest::wait_until(
      [&] {
        tool({"flags", "cmd", "alt"});
        tool({"type", "a"});
        tool({"flags"});
        return qmtest::wait_until([&] { return tool({"text", window}).starts_with("one"); }, 2s);
      },
      20s))
      << tool({"text", window});

  { auto released = std::move(*held); }
  tool({"click", "super:ctrl+alt"});
  EXPECT_TRUE(shows("    [super:ctrl+alt] \u2713 \u2303\u2325  (ctrl+alt)\n")) << show();
  EXPECT_TRUE(qmtest::read_file(config).starts_with("super: ctrl+alt\n"));
}

TEST_F(MenuOnTheDesktop, AFileThatDoesNotLoadTurnsTheIconOrange) {
  home.write("cfg/quillmar.yml", "chords: []\n");
  auto daemon = start();
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 0 chords")) << show();
  home.write("cfg/quillmar.yml", "chords: [unclosed\n");
  tool({"click", "reload"});
  ASSERT_TRUE(shows("  [status] \u26a0 Config error \u2014 using last good (disabled)\n")) << show();
  std::string menu = show();
  EXPECT_NE(menu.find("status item: icon warning"), std::string::npos) << menu;
  EXPECT_NE(menu.find("  [errors] Show errors\n"), std::string::npos) << menu;
  EXPECT_NE(menu.find("overlay: visible, last: \"quillmar.yml: "), std::string::npos) << menu;
}

TEST_F(MenuOnTheDesktop, EditAndLogOpenInTheDesktopsPrograms) {
  home.write("cfg/quillmar.yml", "chords: []\n");
  auto daemon = start();
  ASSERT_TRUE(shows("[status] \u25cf Active")) << show();
  tool({"click", "edit"});
  tool({"click", "log"});
  ASSERT_TRUE(qmtest::wait_until([&] {
    std::string programs = tool({"show", "--programs"});
    return programs.find("open \"-t\" \"" + config + "\"\n") != std::string::npos &&
           programs.find("open \"-t\" \"" + home / ".local/state/quillmar/quillmar.log" + "\"\n") != std::string::npos;
  })) << tool({"show", "--programs"});
  // Both files are open in the desktop's text editor.
  std::string desktop = show();
  EXPECT_NE(desktop.find("quillmar.yml"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("quillmar.log"), std::string::npos) << desktop;
}

TEST_F(MenuOnTheDesktop, AChosenFolderGetsTheConfigurationAndTheDaemonRestartsIntoIt) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
  std::string folder = home.mkdir("synced");
  auto daemon = start();
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 1 chords")) << show();
  tool({"choose", "--next", folder});
  tool({"click", "cfgdir"});
  const std::string pid_file = home / "Library/Application Support/quillmar/daemon.pid";
  const std::string old_pid = std::to_string(daemon->pid());
  std::string new_pid;
  bool restarted = qmtest::wait_until([&] {
    new_pid = qmtest::read_file(pid_file);
    return !new_pid.empty() && new_pid != old_pid;
  });
  // The new daemon is not our child: end it ourselves.
  struct Reaper {
    std::string& pid;
    ~Reaper() {
      if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
    }
  } reaper{new_pid};
  ASSERT_TRUE(restarted);
  EXPECT_TRUE(qmtest::wait_until([&] { return !daemon->running(); }));
  EXPECT_EQ(daemon->exit_code(), 0);
  EXPECT_EQ(qmtest::read_file(folder + "/quillmar.yml"), "chords:\n  - keys: a\n    text: one\n");
  EXPECT_EQ(qmtest::read_file(home / "Library/Application Support/quillmar/config-dir"), folder);
}

}  // namespace
