// Black-box tests of `doctor`, `autostart` and `chord` with the real executable: a fresh setup, a
// broken one, and a shared desktop whose permissions and login items the control tool sets.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/json/read.h"
#include "daemon/config/starter_config.h"
#include "tests/support/daemon.h"
#include "tests/support/desktop_broker.h"

namespace {

using qmtest::Outcome;

// Runs the daemon executable's diagnostic commands and checks their exit codes, their two output
// streams and what they leave behind. A test prepares files under `home`, sets the shared desktop
// through `control`, then calls `run`, which starts the program with that same home and
// configuration path. Files and desktop settings therefore carry over from one call to the next
// within a test, and the order of the steps is part of what is tested. `json_status` picks a
// single row out of the JSON report, so those checks do not depend on the layout of the plain
// text.
class Diagnostics : public qmtest::DesktopBrokerTest {
 protected:
  Outcome run(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) const {
    qmtest::Invocation invocation;
    invocation.args = std::move(args);
    invocation.home = home.path();
    invocation.config = config_path;
    invocation.env = std::move(env);
    return qmtest::run_daemon(invocation);
  }

  // The status of the row with this id in `doctor --json`.
  static std::string json_status(const std::string& out, const std::string& id, std::string* fix = nullptr) {
    // Output that does not parse gives a marker instead of a status, so the failed comparison in
    // the caller shows what went wrong. Output that does parse must be an array of objects with a
    // string `id` and `status`; std::get throws on another type.
    auto doc = json::read(out);
    if (!doc) return "<not JSON>";
    for (const json::Node& row : std::get<json::Node::Array>(doc->v)) {
      const auto& object = std::get<json::Node::Object>(row.v);
      if (std::get<std::string>(json::find(object, "id")->v) != id) continue;
      // `fix` is written only once the row is found: after "<no row>" or "<not JSON>" the caller's
      // string still holds its earlier value. A fix that is not a string becomes "<other>".
      if (fix) {
        const json::Node* f = json::find(object, "fix");
        *fix = std::holds_alternative<std::string>(f->v) ? std::get<std::string>(f->v) : "<other>";
      }
      return std::get<std::string>(json::find(object, "status")->v);
    }
    return "<no row>";
  }

  qmtest::TempDir home;
  // Must stay below `home`: members are initialized in the order of their declaration, and this
  // one is built from it. Only the path is set here; a test that needs the file writes it.
  std::string config_path = home / "cfg/quillmar.yml";
};

TEST_F(Diagnostics, FreshSetupIsMissingItsConfigUntilFixCreatesIt) {
  Outcome plain = run({"doctor"});
  EXPECT_EQ(plain.code, 1) << plain;
  EXPECT_NE(plain.out.find("\u2717 Config                  none at " + config_path + "\n"
                           "    why: your chords \u00b7 fix: Create config (doctor --fix)\n"),
            std::string::npos)
      << plain;
  EXPECT_NE(plain.out.find("\u2713 Single instance         no daemon running\n"), std::string::npos) << plain;
  // Asking whether a daemon runs must not leave a pid file of its own.
  EXPECT_FALSE(std::filesystem::exists(home / "Library/Application Support/quillmar/daemon.pid"));

  Outcome json_run = run({"doctor", "--json"});
  EXPECT_EQ(json_run.code, 1) << json_run;
  std::string fix;
  EXPECT_EQ(json_status(json_run.out, "config", &fix), "missing");
  EXPECT_EQ(fix, "create_config");
  // A row that is ok still carries its fix, so `status` tells whether something is wrong, not the
  // presence of `fix`.
  EXPECT_EQ(json_status(json_run.out, "accessibility", &fix), "ok");
  EXPECT_EQ(fix, "accessibility");

  // The stray word between the options is tolerated and does not hide the `--fix` after it. The
  // report comes after the fix: this same run already shows the config row as ok and exits with 0,
  // where the runs above exited with 1.
  Outcome fixed = run({"doctor", "--json", "extra", "--fix"});
  EXPECT_EQ(fixed.code, 0) << fixed;
  EXPECT_NE(fixed.err.find("fix: Config \u2192 Create config\n"), std::string::npos) << fixed;
  EXPECT_EQ(fixed.err.find("waiting"), std::string::npos) << fixed;
  EXPECT_EQ(json_status(fixed.out, "config"), "ok") << fixed;
  EXPECT_EQ(qmtest::read_file(config_path), main_::STARTER_CONFIG);
  // The 4 is the number of chords in STARTER_CONFIG, which was just written to the file; a chord
  // added there changes this line too.
  EXPECT_NE(run({"doctor"}).out.find("\u2713 Config                  4 chords \u00b7 " + config_path + "\n"),
            std::string::npos);
}

TEST_F(Diagnostics, BrokenSetupShowsTheLoadErrorAndFixLeavesTheFileAlone) {
  // The list is never closed, so the file exists but does not load: the row says "invalid" where
  // the fresh setup says "none at".
  home.write("cfg/quillmar.yml", "chords: [\n");
  home.write("cfg/secrets.qmv", "{}");
  Outcome plain = run({"doctor"});
  EXPECT_EQ(plain.code, 1) << plain;
  EXPECT_NE(plain.out.find("\u2717 Config                  invalid: "), std::string::npos) << plain;
  EXPECT_NE(plain.out.find("! Secrets vault           present, locked\n"), std::string::npos) << plain;

  // Off for one run only. Left off, the row would still be failing in the `--fix` run below.
  ASSERT_EQ(control({"set", "accessibility", "off"}).code, 0);
  Outcome denied = run({"doctor"});
  EXPECT_NE(denied.out.find("\u2717 Accessibility           not granted\n"
                            "    why: types the expansion and hides the chord keys from the app \u00b7 fix: Open "
                            "Settings (doctor --fix)\n"),
            std::string::npos)
      << denied;
  ASSERT_EQ(control({"set", "accessibility", "on"}).code, 0);

  Outcome fixed = run({"doctor", "--fix", "--json"});
  EXPECT_EQ(fixed.code, 1) << fixed;
  EXPECT_NE(fixed.err.find("fix: Config \u2192 Edit config\n"), std::string::npos) << fixed;
  EXPECT_NE(fixed.err.find("fix: Secrets vault: run `quillmar-daemon unlock`\n"), std::string::npos) << fixed;
  // The fix lines go to standard error, so standard output is still JSON from its first character.
  EXPECT_EQ(fixed.out.front(), '[') << fixed;
  EXPECT_EQ(qmtest::read_file(config_path), "chords: [\n");
  // Edit config opened the file in the editor of the shared desktop.
  EXPECT_NE(control({"show", "--programs"}).out.find(config_path), std::string::npos);
}

TEST_F(Diagnostics, SidecarRowFollowsWhereUlkIsAndWhetherRunChordsNeedIt) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: ab\n    run: \"ulk go\"\n");
  std::string bin = home.mkdir("bin");
  // PATH is replaced by this one folder, so a `ulk` installed on the machine cannot be picked up.
  // The row shows the link's own path, not that of the stub it points to.
  std::filesystem::create_symlink(std::string(QM_BINARY_DIR) + "/qm-ulk-stub", bin + "/ulk");
  Outcome found = run({"doctor"}, {{"PATH", bin}});
  EXPECT_NE(found.out.find("\u2713 ulk sidecar             ulk-stub 1.0 \u00b7 " + bin + "/ulk\n"), std::string::npos)
      << found;
  Outcome missing = run({"doctor"}, {{"PATH", home / "nothing"}});
  EXPECT_EQ(missing.code, 1) << missing;
  EXPECT_NE(missing.out.find("\u2717 ulk sidecar             ulk not found (bundle or PATH)\n"), std::string::npos)
      << missing;
  // One that never answers `--version` is named with the time-out, not shown as found.
  std::string stuck = home.mkdir("stuck");
  // The script names the stub by its full path because PATH holds only this folder. With `exec`
  // the stub takes the place of the shell, so no child process stands between the daemon and the
  // stub.
  home.write("stuck/ulk", std::string("#!/bin/sh\nexec ") + QM_BINARY_DIR + "/qm-ulk-stub sleep 20000 \"$@\"\n");
  // The search needs a file that can be executed, so the script gets its execute permission here.
  std::filesystem::permissions(stuck + "/ulk", std::filesystem::perms::owner_all);
  Outcome silent = run({"doctor"}, {{"PATH", stuck}});
  EXPECT_EQ(silent.code, 1) << silent;
  EXPECT_NE(silent.out.find("\u2717 ulk sidecar             " + stuck + "/ulk did not answer --version within 2 s\n"),
            std::string::npos)
      << silent;
}

TEST_F(Diagnostics, DiagnosticCommandsPrintOnlyTheirOwnLinesOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // A fresh setup without a sidecar: the fix lines of the rows that are not ok, nothing else.
  const Case cases[] = {
      {{"doctor"}, ""},
      {{"doctor", "--json"}, ""},
      {{"doctor", "--fix"},
       "fix: Config \u2192 Create config\n"
       "fix: ulk sidecar \u2192 reinstall quillmar.app (ulk ships inside it at Contents/MacOS/ulk)\n"
       "fix: Start at login \u2192 quillmar-daemon autostart on\n"},
      {{"doctor", "--json"}, ""},
      {{"autostart", "status"}, ""},
      {{"autostart", "off"}, ""},
  };
  // On the shared desktop, and on an in-process one where no broker serves the desktop folder.
  for (const std::string& desk : {folder.string(), home / "no-broker"}) {
    // `doctor --fix` of the first round created this file. Without the removal the second round
    // would find a config and not print the "Create config" line.
    std::filesystem::remove(config_path);
    // The order counts: the first two runs see no config, `--fix` creates it, and the later
    // `doctor --json` has to stay quiet with the config in place.
    for (const Case& c : cases) {
      Outcome o = run(c.args, {{"PATH", home / "nothing"}, {"QUILLMAR_DESKTOP", desk}});
      EXPECT_EQ(o.err, c.err) << desk << " " << c.args.back() << "\n" << o;
      // An empty standard error proves little if the command did nothing, so it must also have
      // printed something.
      EXPECT_FALSE(o.out.empty()) << desk << " " << c.args.back();
    }
  }
}

TEST_F(Diagnostics, AutostartRoundTripsThroughTheLoginItems) {
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  const std::string waiting =
      "registered, waiting for approval in System Settings \u2192 General \u2192 Login Items";
  home.write(".config/autostart/quillmar.desktop", "x");
  home.write("Library/LaunchAgents/com.halvern.quillmar.plist", "x");
  // Differs from the file above by one letter before ".plist". It must survive, so old files are
  // matched by whole name, not by prefix: of the three files written here, "removed 2" counts the
  // other two.
  home.write("Library/LaunchAgents/com.halvern.quillmarx.plist", "x");
  // Each step starts from the login item state the previous one left. The second `on` prints no
  // "removed" line because the old files are already gone, and a repeated `off` still succeeds.
  const Step steps[] = {
      {{"autostart", "status"}, 0, "autostart: off\n", ""},
      {{"autostart", "on"}, 0, "removed 2 old autostart file(s)\nautostart: on\n", ""},
      {{"autostart", "status"}, 0, "autostart: on\n", ""},
      {{"autostart", "on"}, 0, "autostart: on\n", ""},
      {{"autostart", "off"}, 0, "autostart: off\n", ""},
      {{"autostart", "off"}, 0, "autostart: off\n", ""},
      {{"autostart", "maybe"}, 2, "", "quillmar-daemon [run]"},
  };
  for (const Step& step : steps) {
    Outcome o = run(step.args);
    EXPECT_EQ(o.code, step.code) << step.args[1] << "\n" << o;
    EXPECT_EQ(o.out, step.out) << step.args[1];
    if (step.code == 2) {
      // For a usage error `step.err` is only the start of the text: rfind with position 0 matches
      // at the very beginning or not at all. The other steps compare the whole of standard error.
      EXPECT_EQ(o.err.rfind(step.err, 0), 0u) << o;
    } else {
      EXPECT_EQ(o.err, step.err) << step.args[1];
    }
  }
  EXPECT_TRUE(std::filesystem::exists(home / "Library/LaunchAgents/com.halvern.quillmarx.plist"));

  ASSERT_EQ(control({"login-item", "outcome", "requires-approval"}).code, 0);
  EXPECT_EQ(run({"autostart", "on"}).out, "autostart: " + waiting + "\n");
  // Waiting for approval is a warning, marked "!", with the same words that `autostart on`
  // printed.
  EXPECT_NE(run({"doctor"}).out.find("! Start at login          " + waiting), std::string::npos);
  EXPECT_EQ(run({"autostart", "off"}).out, "autostart: off\n");

  // Not run from the application bundle: turning it on is refused.
  ASSERT_EQ(control({"login-item", "outcome", "not-found"}).code, 0);
  EXPECT_EQ(run({"autostart", "status"}).out, "autostart: unavailable (run from quillmar.app)\n");
  // `status` reports the unavailable state on standard output, while `on` fails with the same
  // words on standard error.
  Outcome refused = run({"autostart", "on"});
  EXPECT_EQ(refused.code, 1) << refused;
  EXPECT_EQ(refused.err, "quillmar: unavailable (run from quillmar.app)\n");
}

TEST_F(Diagnostics, ChordWithoutADaemonSaysSoAndPostsNothing) {
  auto opened = control({"open", "com.apple.TextEdit", "Notes", "--text", "before"});
  ASSERT_EQ(opened.code, 0);
  // The first line of what `open` prints names the window; `control` needs it without the line
  // break.
  std::string window(opened.out.substr(0, opened.out.find('\n')));
  Outcome o = run({"chord", "kb"});
  EXPECT_EQ(o.code, 1) << o;
  EXPECT_EQ(o.err, "quillmar: no quillmar daemon is running; start it before sending a chord\n");
  // The window still holds exactly its starting text, so the refused chord typed nothing into it.
  EXPECT_EQ(control({"text", window}).out, "before");
}

}  // namespace
