// The diagnostics against the real daemon on a shared desktop: the self-test with its window
// process, `chord KEYS` typing into another process's window, and the bench's lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/desktop_daemon.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class DiagnosticsRun : public qmtest::DaemonOnDesktop {
 protected:
  qmtest::Outcome run_now(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) const {
    return command(std::move(args), std::move(env));
  }
  std::string control(std::vector<std::string> args) const { return tool(std::move(args)); }
};

TEST_F(DiagnosticsRun, SelftestPassesAllFiveChecksWithItsWindowProcess) {
  std::string dir = home / "st";
  control({"clipboard", "the user's own"});
  qmtest::Outcome o = run_now({"selftest", dir});
  EXPECT_EQ(o.code, 0) << o;
  EXPECT_EQ(o.err, "") << o;  // neither the self-test nor its window process says more
  EXPECT_NE(o.out.find("selftest passed \u2192 " + dir + "/results.md\n"), std::string::npos) << o;
  std::string report = qmtest::read_file(dir + "/results.md");
  EXPECT_NE(report.find("0.0.1 \u2014 5/5 passed"), std::string::npos) << report;
  EXPECT_NE(report.find("| tt \u2192 unicode text | PASS | got \"hello from quillmar \u2014 \u2713 \u00e9\""),
            std::string::npos)
      << report;
  // The user's clipboard is back once the self-test ends.
  EXPECT_EQ(control({"clipboard"}), "the user's own");
}

// Inside an application bundle the window process is started with `open`; an `open` that ends
// with a failure is the first row's reason (the desktop's `open -n` cannot start a bundle folder).
TEST_F(DiagnosticsRun, SelftestFromABundleReportsThatOpenFailed) {
  std::string macos = home.mkdir("Quillmar.app/Contents/MacOS");
  std::string program = macos + "/quillmar-daemon";
  fs::copy_file(QM_DAEMON_BIN, program);
  fs::permissions(program, fs::perms::owner_all);
  std::string dir = home / "st";
  sys::Command command;
  command.program = program;
  command.args = {"selftest", dir};
  command.env_set = {{"HOME", home.path()}, {"TZ", "UTC"}, {"QUILLMAR_DESKTOP", broker.folder()}, {"QUILLMAR_CONFIG", config}};
  command.out = sys::Stdio::Pipe;
  auto ran = sys::run(command, "", 60s);
  ASSERT_TRUE(ran) << (ran ? "" : ran.error());
  EXPECT_EQ(ran->status.code, 1) << ran->out;
  EXPECT_NE(ran->out.find("| own window is key | FAIL | window process: open exited exit status: 1 |\n"), std::string::npos)
      << ran->out;
  std::string programs = control({"show", "--programs"});
  EXPECT_NE(programs.find("open \"-n\" \"" + home / "Quillmar.app" + "\" \"--args\" \"selftest-window\""), std::string::npos)
      << programs;
}

TEST_F(DiagnosticsRun, SelftestRefusesADefaultFolderThatIsALink) {
  fs::create_directories(home / "tmp");
  fs::create_directories(home / "elsewhere");
  fs::create_symlink(home / "elsewhere", home / "tmp/quillmar-selftest");
  qmtest::Outcome o = run_now({"selftest"}, {{"TMPDIR", home / "tmp"}});
  EXPECT_EQ(o.code, 1) << o;
  EXPECT_EQ(o.err, "quillmar: " + home / "tmp/quillmar-selftest" + " is a symbolic link; refusing to use it\n") << o;
  EXPECT_TRUE(fs::is_empty(home / "elsewhere"));
}

TEST_F(DiagnosticsRun, ChordTypesIntoAnotherProcesssWindowThroughTheRunningDaemon) {
  home.write("cfg/quillmar.yml", "super: cmd+alt\nchords:\n  - keys: kb\n    text: \"hello, world\"\n");
  ASSERT_TRUE(start()) << show();
  std::string window = open_window("com.apple.TextEdit", "Notes");
  EXPECT_EQ(run_now({"chord", "kb"}).code, 0);
  EXPECT_TRUE(text_becomes(window, "hello, world")) << text(window) << "\n" << show();
}

TEST_F(DiagnosticsRun, ChordTypesUpperCaseAsItsKeysAndRefusesKeysNoKeyTypes) {
  // "a" has key code 0: a character sent as key code 0 would fire `aa` or `za`.
  home.write("cfg/quillmar.yml",
             "super: cmd+alt\nchords:\n  - keys: aa\n    text: wrong\n  - keys: za\n    text: partial\n"
             "  - keys: zz\n    text: right\n");
  ASSERT_TRUE(start()) << show();
  std::string window = open_window("com.apple.TextEdit", "Notes");
  EXPECT_EQ(run_now({"chord", "ZZ"}).code, 0);
  ASSERT_TRUE(text_becomes(window, "right")) << text(window) << "\n" << show();

  struct Refused {
    std::string keys;
    std::string err;
  };
  const Refused refused[] = {
      {"z\u00e9", "quillmar: chord: no key types '\u00e9' (U+00E9)\n"},
      {"z a", "quillmar: chord: no key types ' ' (U+0020)\n"},
      {"z!", "quillmar: chord: no key types '!' (U+0021)\n"},
  };
  for (const Refused& r : refused) {
    qmtest::Outcome o = run_now({"chord", r.keys});
    EXPECT_EQ(o.code, 2) << r.keys << o;
    EXPECT_EQ(o.err, r.err) << r.keys;
    EXPECT_EQ(o.out, "") << r.keys;
  }
  // Nothing of the refused chords was sent: the next chord lands right after the first.
  qmtest::Outcome sent = run_now({"chord", "zz"});
  EXPECT_EQ(sent.code, 0) << sent;
  EXPECT_EQ(sent.err, "") << sent;  // nor does it say which desktop it used
  EXPECT_TRUE(text_becomes(window, "rightright")) << text(window) << "\n" << show();
}

TEST_F(DiagnosticsRun, TheMenusDoctorItemOpensTheDoctorWindow) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: t\n    text: hi\n");
  ASSERT_TRUE(start()) << show();
  control({"click", "doctor"});
  EXPECT_TRUE(qmtest::wait_until([&] { return control({"show"}).find("quillmar is ready") != std::string::npos; }))
      << control({"show"});
}

TEST_F(DiagnosticsRun, BenchPrintsEveryScenarioTheCaptionAndTheSwallowedCount) {
  qmtest::Outcome o = run_now({"bench", "3"});
  EXPECT_EQ(o.code, 0) << o;
  EXPECT_EQ(o.err, "") << o;
  // The header says where the clock stops: at the output's first key, not the modifiers let go before it.
  EXPECT_EQ(o.out.rfind("release\u2192first key: from the chord's release to the first key of its output", 0), 0u) << o;
  const char* names[] = {"type 12 chars, overlay on", "type 12 chars, overlay off", "type 200 chars, overlay off",
                         "paste rich (md), overlay off", "type 200 chars, overlay on"};
  for (const char* name : names) {
    std::string padded = name;
    padded.resize(32, ' ');
    auto line = o.out.find(padded + " release\u2192first key (OS, end-to-end): ");
    EXPECT_NE(line, std::string::npos) << name << o;
    EXPECT_NE(o.out.find(" | missed ", line), std::string::npos) << name << o;
  }
  EXPECT_NE(o.out.find("overlay frame                    key\u2192caption drawn: "), std::string::npos) << o;
  EXPECT_NE(o.out.find("injected events swallowed by bench sink: "), std::string::npos) << o;
}

}  // namespace
