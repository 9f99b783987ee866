// The status menu of the real daemon on a shared desktop, driven with the desktop's control tool
// as a person would: clicks on the menu, answers to the folder panel, and the menu read back with
// `quillmar-desktop show`.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/sys/lock.h"
#include "core/sys/process.h"
#include "desktop/broker/wire.h"
#include "tests/support/desktop_daemon.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class MenuOnTheDesktop : public qmtest::DaemonOnDesktop {
 protected:
  // Chooses `folder` in the menu's folder panel and waits until the daemon has restarted into it;
  // gives the new daemon's pid (empty when none came). The new daemon is not our child: the test
  // ends it through `reaper`.
  std::string restart_into(const std::string& folder) {
    tool({"choose", "--next", folder});
    tool({"click", "cfgdir"});
    const std::string pid_file = home / "Library/Application Support/quillmar/daemon.pid";
    const std::string old_pid = std::to_string(daemon->pid());
    std::string new_pid;
    qmtest::wait_until([&] {
      new_pid = qmtest::read_file(pid_file);
      return !new_pid.empty() && new_pid != old_pid;
    });
    if (new_pid == old_pid) new_pid.clear();
    reaper.pid = new_pid;
    return new_pid;
  }
  struct Reaper {
    std::string pid;
    ~Reaper() {
      if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
    }
  } reaper;
};

TEST_F(MenuOnTheDesktop, PauseReloadAndPacksFromTheMenu) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
  ASSERT_TRUE(start()) << show();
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
  ASSERT_TRUE(start()) << show();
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
  ASSERT_TRUE(start()) << show();
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 1 chords")) << show();
  std::string window = open_window("com.apple.TextEdit", "Notes");
  ASSERT_FALSE(window.empty());
  fire("w");
  ASSERT_TRUE(text_becomes(window, "before")) << text(window);
  tool({"click", "pause"});
  ASSERT_TRUE(shows("  [pause] Resume\n")) << show();  // well within the chord's minute
  EXPECT_EQ(text(window), "before");  // the rest of the chord is not typed after the pause
  // The stopped chord's record was sent before the pause was served, but the log's own thread
  // writes it: it is waited for.
  std::string log;
  EXPECT_TRUE(qmtest::wait_until([&] {
    log = qmtest::read_file(home / ".local/state/quillmar/quillmar.log");
    return log.find(R"("ok":false,"path":"error")") != std::string::npos;
  })) << log;
  EXPECT_NE(log.find(R"("keys":"w","ms":)"), std::string::npos) << log;

  tool({"click", "pause"});
  ASSERT_TRUE(shows("  [pause] Pause\n")) << show();
  fire("w");
  ASSERT_TRUE(text_becomes(window, "beforebefore")) << text(window);
  tool({"click", "quit"});
  EXPECT_TRUE(qmtest::wait_until([&] { return !daemon->running(); })) << "still typing";
  EXPECT_EQ(daemon->exit_code(), 0);
  EXPECT_EQ(text(window), "beforebefore");
}

// A command holding the configuration (a long import, one stopped with Ctrl-Z) must not freeze the
// daemon: a menu write says the configuration is busy, and chords go on firing.
TEST_F(MenuOnTheDesktop, AMenuWriteWhileACommandHoldsTheConfigurationSaysItIsBusy) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
  ASSERT_TRUE(start()) << show();
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 1 chords")) << show();
  std::string window = open_window("com.apple.TextEdit", "Notes");
  ASSERT_FALSE(window.empty());

  auto held = sys::FileLock::acquire(config);  // as a command between its first read and its commit
  ASSERT_TRUE(held.ok());
  tool({"click", "super:ctrl+alt"});
  EXPECT_TRUE(shows("overlay: visible, last: \"the configuration is busy (another quillmar command is changing it); "
                    "try again\""))
      << show();
  EXPECT_EQ(qmtest::read_file(config), "chords:\n  - keys: a\n    text: one\n");
  // The worker is free: a chord fires meanwhile.
  fire("a");
  EXPECT_TRUE(text_becomes(window, "one")) << text(window);

  { auto released = std::move(*held); }
  tool({"click", "super:ctrl+alt"});
  EXPECT_TRUE(shows("    [super:ctrl+alt] \u2713 \u2303\u2325  (ctrl+alt)\n")) << show();
  EXPECT_TRUE(qmtest::read_file(config).starts_with("super: ctrl+alt\n"));
}

TEST_F(MenuOnTheDesktop, AFileThatDoesNotLoadTurnsTheIconOrange) {
  home.write("cfg/quillmar.yml", "chords: []\n");
  ASSERT_TRUE(start()) << show();
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 0 chords")) << show();
  home.write("cfg/quillmar.yml", "chords: [unclosed\n");
  tool({"click", "reload"});
  // The status line and the icon are read from one look at the menu bar.
  std::string menu;
  ASSERT_TRUE(qmtest::wait_until([&] {
    menu = show();
    return menu.find("  [status] \u26a0 Config error \u2014 using last good (disabled)\n") != std::string::npos;
  })) << menu;
  EXPECT_NE(menu.find("status item: icon warning"), std::string::npos) << menu;
  EXPECT_NE(menu.find("  [errors] Show errors\n"), std::string::npos) << menu;
  // The notice is painted by the overlay's own thread, a moment apart from the menu.
  EXPECT_TRUE(shows(", last: \"quillmar.yml: ")) << show();
}

// A connection of its own to the broker, for looking at the menu bar many times a second.
class BrokerLink {
 public:
  explicit BrokerLink(const std::string& folder) : fd_(qmtest::connect_broker(folder)) {
    if (fd_ >= 0 && !call({{"op", "hello"}, {"id", 1}, {"version", desktop::wire::kVersion}})) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~BrokerLink() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // The answer's result; none when the broker did not answer.
  std::optional<desktop::wire::Json> call(const desktop::wire::Json& request) {
    if (!desktop::wire::send(fd_, request)) return std::nullopt;
    for (;;) {
      auto reply = desktop::wire::receive(fd_);
      if (!reply) return std::nullopt;
      if (!reply->contains("push")) return reply->value("result", desktop::wire::Json());
    }
  }

 private:
  int fd_ = -1;
};

TEST_F(MenuOnTheDesktop, TheMenuAndItsIconAlwaysShowOneState) {
  home.write("cfg/quillmar.yml", "chords: []\n");
  ASSERT_TRUE(start()) << show();
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 0 chords")) << show();

  // Looks at the menu bar as fast as the broker answers while the configuration breaks and
  // mends; every look must show the status line, the icon's name and its image of one state.
  BrokerLink link(broker.folder());
  ASSERT_TRUE(link.ok());
  std::atomic<bool> done{false};
  std::atomic<int> looks_warning{0}, looks_normal{0};
  std::string mixed;  // the first look that was not one state
  std::thread looker([&] {
    for (std::uint64_t id = 2; !done.load(); ++id) {
      auto view = link.call({{"op", "si_view"}, {"id", id}});
      if (!view || !view->is_object() || !(*view)["menu"].is_array() || (*view)["menu"].empty()) continue;
      std::string status = (*view)["menu"][0].value("label", "");
      std::string icon = view->value("icon", "");
      bool tinted = (*view)["image"].is_object() && (*view)["image"].value("template", false);
      bool warns = status.starts_with("\u26a0");
      if ((warns && icon == "warning" && !tinted) || (!warns && icon == "template" && tinted)) {
        (warns ? looks_warning : looks_normal).fetch_add(1);
      } else if (mixed.empty()) {
        mixed = "status \"" + status + "\" under the icon " + icon + (tinted ? " (template image)" : " (plain image)");
      }
    }
  });
  for (int round = 0; round < 6; ++round) {
    home.write("cfg/quillmar.yml", "chords: [unclosed\n");
    daemon->signal(SIGUSR1);
    EXPECT_TRUE(shows("[status] \u26a0 Config error")) << show();
    home.write("cfg/quillmar.yml", "chords: []\n");
    daemon->signal(SIGUSR1);
    EXPECT_TRUE(shows("[status] \u25cf Active \u00b7 0 chords")) << show();
  }
  done = true;
  looker.join();
  EXPECT_EQ(mixed, "");
  EXPECT_GT(looks_warning.load(), 0);
  EXPECT_GT(looks_normal.load(), 0);
}

TEST_F(MenuOnTheDesktop, PackSwitchesKeepAValidConfigurationValid) {
  // A list at column 0, a pack whose name holds ": ", a folder named like a pack.
  const std::string main_text = "include:\n- packs/a.yml\nchords:\n  - keys: m\n    text: main\n";
  home.write("cfg/quillmar.yml", main_text);
  home.write("cfg/packs/a.yml", "chords:\n  - keys: pa\n    text: from a\n");
  home.write("cfg/packs/b: c.yml", "chords:\n  - keys: pb\n    text: from b\n");
  home.write("cfg/packs/broken.yml", "chords: [unclosed\n");
  home.mkdir("cfg/packs/dir.yml");
  ASSERT_TRUE(start()) << show();
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 2 chords")) << show();
  ASSERT_TRUE(shows("    [pack:packs/b: c.yml] b: c\n")) << show();
  std::string menu = show();
  EXPECT_EQ(menu.find("pack:packs/dir.yml"), std::string::npos) << menu;

  tool({"click", "pack:packs/b: c.yml"});
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 3 chords")) << show();
  EXPECT_TRUE(shows("    [pack:packs/b: c.yml] \u2713 b: c\n")) << show();
  EXPECT_EQ(qmtest::read_file(config),
            "include:\n- \"packs/b: c.yml\"\n- packs/a.yml\nchords:\n  - keys: m\n    text: main\n");
  tool({"click", "pack:packs/a.yml"});
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 2 chords")) << show();
  EXPECT_EQ(qmtest::read_file(config),
            "include:\n- \"packs/b: c.yml\"\n# - packs/a.yml\nchords:\n  - keys: m\n    text: main\n");

  // A switch that would not load is refused with a notice; the file and the menu stay as they were.
  const std::string before = qmtest::read_file(config);
  tool({"click", "pack:packs/broken.yml"});
  ASSERT_TRUE(shows("tooltip \"quillmar \u2014 not changed (the config would not load")) << show();
  // The notice is painted by the overlay's own thread, a moment apart from the tooltip.
  EXPECT_TRUE(shows(", last: \"not changed (the config would not load, file left as it was): ")) << show();
  menu = show();
  EXPECT_NE(menu.find("[status] \u25cf Active \u00b7 2 chords"), std::string::npos) << menu;
  EXPECT_NE(menu.find("    [pack:packs/broken.yml] broken\n"), std::string::npos) << menu;
  EXPECT_EQ(qmtest::read_file(config), before);
  // The command line still works on the file.
  qmtest::Invocation check;
  check.args = {"check"};
  check.home = home.path();
  check.config = config;
  EXPECT_EQ(qmtest::run_daemon(check).code, 0);
}

TEST_F(MenuOnTheDesktop, EditAndLogOpenInTheDesktopsPrograms) {
  home.write("cfg/quillmar.yml", "chords: []\n");
  ASSERT_TRUE(start()) << show();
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
  ASSERT_TRUE(start()) << show();
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 1 chords")) << show();
  ASSERT_NE(restart_into(folder), "") << show();
  EXPECT_TRUE(qmtest::wait_until([&] { return !daemon->running(); }));
  EXPECT_EQ(daemon->exit_code(), 0);
  EXPECT_EQ(qmtest::read_file(folder + "/quillmar.yml"), "chords:\n  - keys: a\n    text: one\n");
  EXPECT_EQ(qmtest::read_file(home / "Library/Application Support/quillmar/config-dir"), folder);
}

TEST_F(MenuOnTheDesktop, ClicksOnTheSecretsItemWhileTheUnlockDialogShowsOpenNoOtherDialog) {
  home.write("cfg/quillmar.yml", "chords: []\n");
  home.write("cfg/secrets.qmv", "not a vault the daemon can open\n");
  ASSERT_TRUE(start()) << show();
  ASSERT_TRUE(shows("  [secrets] Unlock secrets\u2026\n")) << show();
  tool({"click", "secrets"});
  ASSERT_TRUE(shows("dialog: \"Unlock quillmar secrets\"")) << show();
  tool({"click", "secrets"});
  tool({"click", "secrets"});
  tool({"answer", "2"});  // Cancel

  // Pause goes through the same queues after those clicks: once it shows, any dialog they asked
  // for would be showing before it.
  tool({"click", "pause"});
  ASSERT_TRUE(qmtest::wait_until([&] {
    std::string now = show();
    return now.find("  [pause] Resume\n") != std::string::npos || now.find("dialog:") != std::string::npos;
  })) << show();
  EXPECT_EQ(show().find("dialog:"), std::string::npos) << show();

  // Closed, the dialog can be asked for again.
  tool({"click", "secrets"});
  EXPECT_TRUE(shows("dialog: \"Unlock quillmar secrets\"")) << show();
  tool({"answer", "2"});
}

TEST_F(MenuOnTheDesktop, AnEmptyFolderReceivesTheWholeConfiguration) {
  const std::pair<const char*, const char*> files[] = {
      {"quillmar.yml", "include:\n  - packs/work.yml\nchords:\n  - keys: a\n    text: one\n"},
      {"packs/work.yml", "chords:\n  - keys: w\n    text: from work\n"},
      {"packs/spare.yml", "chords: []\n"},
      {"env", "GREETING=hi\n"},
      {"secrets.qmv", "{}"},
  };
  for (const auto& [rel, text] : files) home.write(std::string(".config/quillmar/") + rel, text);
  std::string folder = home.mkdir("synced");
  ASSERT_TRUE(start(/*with_config=*/false)) << show();
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 2 chords")) << show();
  ASSERT_TRUE(shows("  [secrets] Unlock secrets\u2026\n")) << show();
  ASSERT_NE(restart_into(folder), "") << show();
  EXPECT_EQ(qmtest::read_file(home / "Library/Application Support/quillmar/config-dir"), folder);
  for (const auto& [rel, text] : files) EXPECT_EQ(qmtest::read_file(folder + "/" + rel), text) << rel;
  // The restarted daemon runs the same configuration from the new folder.
  EXPECT_TRUE(shows("[status] \u25cf Active \u00b7 2 chords")) << show();
  EXPECT_TRUE(shows("    [pack:packs/work.yml] \u2713 work\n")) << show();
  EXPECT_TRUE(shows("    [pack:packs/spare.yml] spare\n")) << show();
  EXPECT_TRUE(shows("  [secrets] Unlock secrets\u2026\n")) << show();
}

TEST_F(MenuOnTheDesktop, AFolderThatWouldLeaveAFileBehindIsRefused) {
  home.write("cfg/quillmar.yml", "include:\n  - ../shared.yml\nchords: []\n");
  home.write("shared.yml", "chords:\n  - keys: s\n    text: shared\n");
  std::string folder = home.mkdir("synced");
  ASSERT_TRUE(start()) << show();
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 1 chords")) << show();
  tool({"choose", "--next", folder});
  tool({"click", "cfgdir"});
  const std::string message = "config folder not changed: " + home / "shared.yml" +
                              " would be left behind (it lies outside the configuration's folder)";
  ASSERT_TRUE(shows(", last: \"" + message + "\"")) << show();
  EXPECT_TRUE(shows("tooltip \"quillmar \u2014 config folder not changed: ")) << show();
  EXPECT_FALSE(fs::exists(folder + "/quillmar.yml"));
  EXPECT_FALSE(fs::exists(home / "Library/Application Support/quillmar/config-dir"));
  EXPECT_TRUE(daemon->running());
}

}  // namespace
