// The Doctor's rows from hand-made facts: each case changes one fact and names the row it shows in.
#include <gtest/gtest.h>

#include <functional>

#include "daemon/doctor/checks.h"

namespace {

using namespace doctor;

// The base that each case alters in one place. Facts left out here keep their defaults, which the
// cases below show as Secure Input off, no vault, no daemon running, no run chords and no latency
// row.
Facts healthy() {
  Facts facts;
  facts.accessibility = facts.input_monitoring = facts.screen_recording = true;
  // Chords come first and warnings second: the case with {12, 2} prints "12 chords, 2 warnings".
  facts.config = config_state::Loaded{12, 0};
  facts.config_path = "/home/u/cfg/quillmar.yml";
  facts.sidecar = SidecarFound{"/opt/ulk", "ulk 1.2"};
  facts.login = login_facts::Status{"on"};
  return facts;
}

// Gives the first row with the id, as a reference into rows, so the vector has to outlive the
// result. Ids can repeat: every app row is called "app".
const Check& row(const std::vector<Check>& rows, std::string_view id) {
  for (const Check& r : rows)
    if (r.id == id) return r;
  // An absent row yields this placeholder, so the caller's comparison fails with "<no such row>"
  // in the message and nothing dangles. It is static because a reference to it is returned.
  static const Check none{"none", "", Status::Ok, "<no such row>", "", std::nullopt};
  return none;
}

// One altered fact and the row it should show in. A change that does nothing pins how the row
// looks for healthy facts.
struct Case {
  const char* name;
  std::function<void(Facts&)> change;
  const char* id;
  Status status;
  std::string detail;
  // Empty means the row must carry no fix at all. Otherwise both the kind of fix and its text or
  // path have to match.
  std::optional<Fix> fix;
};

TEST(DoctorChecks, EachFactShowsInItsRow) {
  // The two latency cases print the same "1.00 ms" but differ in status: 999 rounds up for
  // display, while the limit is compared in whole microseconds and 1000 is already over it. Rows
  // that are Ok still carry a fix, as the granted, loaded and unlocked cases show. The unlocked
  // vault's fix reveals /home/u/cfg, the folder part of config_path. Another daemon's pid appears
  // in the detail and in the kill hint, and without a pid both leave it out.
  const Case cases[] = {
      {"no accessibility", [](Facts& f) { f.accessibility = false; }, "accessibility", Status::Missing, "not granted",
       fix::Accessibility{}},
      {"granted keeps its fix", [](Facts&) {}, "input_monitoring", Status::Ok, "granted", fix::InputMonitoring{}},
      {"no screen recording", [](Facts& f) { f.screen_recording = false; }, "screen_recording", Status::Limited,
       "not granted (only on-screen captions need it)", fix::ScreenRecording{}},
      {"secure input off", [](Facts&) {}, "secure_input", Status::Ok, "off",
       fix::Guide{"nothing to do; if chords stop, click out of the password field"}},
      {"secure input unknown", [](Facts& f) { f.secure_input = secure_input::Unidentified{}; }, "secure_input",
       Status::Limited, "on (app unknown)", fix::Guide{"click out of the password field, or quit the app asking for one"}},
      {"secure input named", [](Facts& f) { f.secure_input = secure_input::Named{"Terminal"}; }, "secure_input",
       Status::Limited, "on, held by Terminal",
       fix::Guide{"quit or click out of Terminal (leave its password field, or turn off its Secure Keyboard Entry)"}},
      {"config loaded", [](Facts&) {}, "config", Status::Ok, "12 chords \u00b7 /home/u/cfg/quillmar.yml",
       fix::EditConfig{}},
      {"config with warnings", [](Facts& f) { f.config = config_state::Loaded{12, 2}; }, "config", Status::Limited,
       "12 chords, 2 warnings \u00b7 /home/u/cfg/quillmar.yml", fix::EditConfig{}},
      {"config missing", [](Facts& f) { f.config = config_state::Missing{}; }, "config", Status::Missing,
       "none at /home/u/cfg/quillmar.yml", fix::CreateConfig{}},
      {"config invalid", [](Facts& f) { f.config = config_state::Invalid{"bad: line 3"}; }, "config",
       Status::Missing, "invalid: bad: line 3", fix::EditConfig{}},
      {"no vault", [](Facts&) {}, "vault", Status::Ok, "none (optional: `secret set NAME`)",
       fix::Guide{"optional: `quillmar-daemon secret set NAME` creates it"}},
      {"vault locked", [](Facts& f) { f.vault = VaultState::Locked; }, "vault", Status::Limited, "present, locked",
       fix::UnlockVault{}},
      {"vault unlocked", [](Facts& f) { f.vault = VaultState::Unlocked; }, "vault", Status::Ok,
       "present, unlocked (key in Keychain)", fix::Reveal{"/home/u/cfg"}},
      {"sidecar found", [](Facts&) {}, "ulk", Status::Ok, "ulk 1.2 \u00b7 /opt/ulk", fix::Reveal{"/opt/ulk"}},
      {"sidecar missing, no run chords", [](Facts& f) { f.sidecar = std::string("ulk not found (bundle or PATH)"); },
       "ulk", Status::Limited, "ulk not found (bundle or PATH)",
       fix::Guide{"reinstall quillmar.app (ulk ships inside it at Contents/MacOS/ulk)"}},
      {"sidecar missing with run chords",
       [](Facts& f) {
         f.sidecar = std::string("ulk not found (bundle or PATH)");
         // The same absent sidecar is Limited in the case above. With chords that need it the
         // status rises to Missing, while the detail and the fix stay the same.
         f.run_chords = true;
       },
       "ulk", Status::Missing, "ulk not found (bundle or PATH)",
       fix::Guide{"reinstall quillmar.app (ulk ships inside it at Contents/MacOS/ulk)"}},
      {"build", [](Facts&) {}, "build", Status::Ok, "direct \u00b7 off: run: ulk actions (inside the sandbox only)",
       fix::Guide{"run: ulk actions (inside the sandbox only) need the direct build from quillmar.app"}},
      {"autostart on", [](Facts&) {}, "autostart", Status::Ok, "on",
       fix::Guide{"turn off with `quillmar-daemon autostart off`"}},
      {"autostart off", [](Facts& f) { f.login = login_facts::Status{"off"}; }, "autostart", Status::Limited, "off",
       fix::AutostartOn{}},
      {"autostart waiting", [](Facts& f) { f.login = login_facts::Status{"registered, waiting"}; }, "autostart",
       Status::Limited, "registered, waiting",
       fix::Guide{"approve quillmar in System Settings \u203a General \u203a Login Items"}},
      {"autostart error", [](Facts& f) { f.login = login_facts::Error{"SMAppService needs macOS 13+"}; }, "autostart",
       Status::Limited, "SMAppService needs macOS 13+",
       fix::Guide{"move quillmar.app to /Applications, then Turn on"}},
      {"no daemon", [](Facts&) {}, "instance", Status::Ok, "no daemon running",
       fix::Guide{"open quillmar.app to start it"}},
      {"this daemon", [](Facts& f) { f.instance = instance_state::ThisProcess{42}; }, "instance", Status::Ok,
       "this quillmar (pid 42)", fix::Guide{"nothing to do"}},
      {"another daemon", [](Facts& f) { f.instance = instance_state::Other{77}; }, "instance", Status::Ok,
       "running (pid 77)",
       fix::Guide{"nothing to do; to restart, tray \u203a Quit (or `kill 77`) and open quillmar.app"}},
      {"another daemon without pid", [](Facts& f) { f.instance = instance_state::Other{}; }, "instance", Status::Ok,
       "running", fix::Guide{"nothing to do"}},
      {"lock error", [](Facts& f) { f.instance = instance_state::Error{"/x: Permission denied"}; }, "instance",
       Status::Limited, "cannot tell: /x: Permission denied",
       fix::Guide{"check ~/Library/Application Support/quillmar is writable"}},
      {"fast", [](Facts& f) { f.latency_us = 999; }, "latency", Status::Ok,
       "lookup + expansion p95 1.00 ms (budget 1 ms in-process)", fix::Guide{"nothing to do"}},
      {"slow", [](Facts& f) { f.latency_us = 1000; }, "latency", Status::Limited,
       "lookup + expansion p95 1.00 ms (budget 1 ms in-process)",
       fix::Guide{"quit busy apps and rerun; if it stays slow, file it with `doctor --json`"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh facts for each case, so one change cannot leak into the next.
    Facts facts = healthy();
    c.change(facts);
    // The rows are held in a variable because row returns a reference into them.
    auto rows = checks(facts);
    const Check& r = row(rows, c.id);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.detail, c.detail);
    // Both sides have to agree on having a fix before either is dereferenced below. As an ASSERT
    // it ends the whole test, so later cases do not run after a mismatch here.
    ASSERT_EQ(r.fix.has_value(), c.fix.has_value());
    if (c.fix) {
      // Comparing the variants checks the alternative first and then its content. The index is
      // printed to show which kind of fix came back.
      EXPECT_TRUE(*r.fix == *c.fix) << "fix variant " << r.fix->index();
    }
  }
}

TEST(DoctorChecks, RowsComeInTheirOrderWithAppsAndTheOptionalLatencyLast) {
  Facts facts = healthy();
  // The flag at the end decides between "installed" and "not installed"; the text before it is
  // appended as the note.
  facts.apps = {{"Word", "n1", true}, {"Excel", "n2", false}};
  auto rows = checks(facts);
  std::vector<std::string> ids;
  for (const Check& r : rows) ids.push_back(r.id);
  // The two app rows share an id, so they are told apart by position below, at 10 and 11, and not
  // through row.
  EXPECT_EQ(ids, (std::vector<std::string>{"accessibility", "input_monitoring", "screen_recording", "secure_input",
                                           "config", "vault", "ulk", "build", "autostart", "instance", "app", "app"}));
  EXPECT_EQ(rows[10].detail, "installed \u00b7 n1");
  EXPECT_EQ(rows[11].detail, "not installed \u00b7 n2");
  EXPECT_FALSE(rows[11].fix.has_value());
  // An app that is not installed does not count as missing, so it cannot make the whole result
  // fail.
  EXPECT_FALSE(any_missing(rows));

  // A measured latency adds a row of its own, which has to come after the apps. The lost grant in
  // the next line is what turns any_missing true, since 10 microseconds is well under the limit.
  facts.latency_us = 10;
  facts.accessibility = false;
  rows = checks(facts);
  EXPECT_EQ(std::string(rows.back().id), "latency");
  EXPECT_TRUE(any_missing(rows));
}

TEST(DoctorChecks, InvalidConfigExplainsThatTheLastGoodOneRuns) {
  Facts facts = healthy();
  facts.config = config_state::Invalid{"x"};
  // The temporary rows live until this comparison is done, so reading why from the returned
  // reference is valid here. EXPECT_STREQ compares the characters, where EXPECT_EQ would compare
  // pointers.
  EXPECT_STREQ(row(checks(facts), "config").why,
               "an invalid config keeps the last good one running; new edits are ignored");
}

}  // namespace
