// The doctor command's own logic on hand-made facts: which fixes run and which are only named,
// the wait for the keyboard grants, and where each output goes.
#include <gtest/gtest.h>

#include <sstream>

#include "daemon/doctor/command.h"

namespace {

using namespace doctor;

// Stands in for the system and records what the command asked of it. The callbacks hold a pointer
// to this object, so it has to outlive the Platform it hands out and must not be moved meanwhile.
struct Fake {
  Facts first;
  Facts later;
  int gathers = 0;
  int sleeps = 0;
  int grant_after_probes = -1;  // -1: never
  int probes = 0;
  std::vector<std::size_t> applied;
  std::optional<std::string> fail_with;

  Platform platform() {
    Platform p;
    // The test uses the old count, so the first call gives first and each later call gives later.
    // That makes it visible which gathering a report came from.
    p.gather = [this](const std::string&) { return gathers++ == 0 ? first : later; };
    p.probe = [this](Facts& facts) {
      ++probes;
      // The count rises before the test, so a value of 3 grants on the third probe. Both keyboard
      // grants arrive together.
      if (grant_after_probes >= 0 && probes >= grant_after_probes) facts.accessibility = facts.input_monitoring = true;
    };
    p.apply_fix = [this](const Fix& fix, const std::string&) -> qm::Status {
      // Recorded before the failure is returned, so applied lists attempts and not successes.
      applied.push_back(fix.index());
      if (fail_with) return qm::fail(*fail_with);
      return {};
    };
    p.sleep_second = [this] { ++sleeps; };
    return p;
  }
};

Facts fine() {
  Facts facts;
  facts.accessibility = facts.input_monitoring = facts.screen_recording = true;
  facts.config = config_state::Loaded{1, 0};
  facts.config_path = "/c/quillmar.yml";
  facts.sidecar = SidecarFound{"/u", "1"};
  facts.login = login_facts::Status{"on"};
  return facts;
}

TEST(DoctorCommand, FixRunsRepairsNamesTheRestWaitsForGrantsAndGathersAgain) {
  Fake fake;
  fake.first = fine();
  fake.first.accessibility = false;
  fake.first.config = config_state::Missing{};
  fake.first.login = login_facts::Status{"off"};
  fake.first.vault = VaultState::Locked;
  fake.later = fine();
  fake.grant_after_probes = 3;
  std::ostringstream out, err;
  bool missing = run_command("/c/quillmar.yml", false, true, fake.platform(), out, err);
  EXPECT_FALSE(missing);
  // These are positions in the Fix variant, in the order of the rows. There are three against four
  // fix lines below: start at login is only named, with the command to run.
  EXPECT_EQ(fake.applied, (std::vector<std::size_t>{0, 4, 5}));
  EXPECT_EQ(err.str(),
            "fix: Accessibility \u2192 Open Settings\n"
            "fix: Config \u2192 Create config\n"
            "fix: Secrets vault \u2192 Unlock\n"
            "fix: Start at login \u2192 quillmar-daemon autostart on\n"
            "waiting for the grants in System Settings\u2026\n");
  // One sleep for each probe, ending with the probe that found the grants.
  EXPECT_EQ(fake.sleeps, 3);
  // Gathered once before the fixes and once after the wait. The report and the result come from
  // the second, which is why missing is false.
  EXPECT_EQ(fake.gathers, 2);
  EXPECT_EQ(out.str().find("fix:"), std::string::npos);
  EXPECT_NE(out.str().find("\u2713 Config"), std::string::npos) << out.str();
}

TEST(DoctorCommand, FailedFixIsReportedAndTheWaitGivesUpAfter120Rounds) {
  Fake fake;
  fake.first = fine();
  fake.first.input_monitoring = false;
  fake.later = fake.first;
  fake.fail_with = "run `quillmar-daemon unlock`";
  std::ostringstream out, err;
  EXPECT_TRUE(run_command("/c/quillmar.yml", true, true, fake.platform(), out, err));
  // The error text stands where the arrow and the action would be, and a failed fix does not skip
  // the wait.
  EXPECT_EQ(err.str(),
            "fix: Input Monitoring: run `quillmar-daemon unlock`\n"
            "waiting for the grants in System Settings\u2026\n");
  EXPECT_EQ(fake.sleeps, 120);
  EXPECT_EQ(out.str().front(), '[');
  // report_json ends at its closing bracket, so this newline is added by the command.
  EXPECT_EQ(out.str().back(), '\n');
}

TEST(DoctorCommand, WithoutFixNothingRunsAndAllGrantedNeverWaits) {
  Fake fake;
  fake.first = fine();
  fake.first.config = config_state::Invalid{"x"};
  std::ostringstream out, err;
  // The result is true because an invalid configuration counts as missing, even when no fix was
  // asked for.
  EXPECT_TRUE(run_command("/c/quillmar.yml", false, false, fake.platform(), out, err));
  EXPECT_TRUE(fake.applied.empty());
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(fake.gathers, 1);

  Fake granted;
  granted.first = granted.later = fine();
  std::ostringstream out2, err2;
  // Here fixing is asked for, but both keyboard grants are present from the start, so there is
  // nothing to wait for.
  EXPECT_FALSE(run_command("/c/quillmar.yml", false, true, granted.platform(), out2, err2));
  EXPECT_EQ(granted.sleeps, 0);
  EXPECT_EQ(err2.str().find("waiting"), std::string::npos);
}

}  // namespace
