// The real daemon on a shared desktop: each test has a fresh HOME with its own broker, starts
// `quillmar-daemon run` in the background and reads what it leaves in its files.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

#include "daemon/config/starter_config.h"
#include "tests/support/desktop_daemon.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the real daemon in a temporary home, acts on it by changing files, sending signals or
// running a second command, and judges it by its event log, diagnostics log, pid file and exit
// code. The daemon works at its own pace, so a test first waits for `started`, and for `watching`
// where the change has to come through the folder watch, and then polls the log with `logged`. The
// event log grows over the whole test, so a record that may already be there has to be awaited by
// its count.
class DaemonRun : public qmtest::DaemonOnDesktop {
 protected:
  std::unique_ptr<qmtest::Background> start(bool with_config = true) const { return launch({"run"}, {}, with_config); }
  qmtest::Outcome run_now(std::vector<std::string> args) const { return command(std::move(args)); }
  // Replaces the configuration in one step, as an editor saves: the watcher never sees it half
  // written.
  void save(const std::string& text) const {
    // The draft lies in the home folder, outside `cfg`, so writing it makes no change in the
    // configuration's folder. Both paths are under the same home, as a rename needs a single file
    // system.
    std::string draft = home.write("draft.yml", text);
    fs::rename(draft, config);
  }

  std::string log_path() const { return home / ".local/state/quillmar/quillmar.log"; }
  std::string event_log() const { return qmtest::read_file(log_path()); }
  // Reads the log afresh at each call and counts places where the text occurs, not lines; a needle
  // found twice in one line counts twice.
  std::size_t count_in_log(const std::string& needle) const {
    std::string log = event_log();
    std::size_t n = 0;
    for (std::size_t pos = log.find(needle); pos != std::string::npos; pos = log.find(needle, pos + 1)) ++n;
    return n;
  }
  // Waits until the event log holds `needle` at least `times` times.
  bool logged(const std::string& needle, std::size_t times = 1) const {
    // An older record satisfies the wait at once, so a repeated event needs a higher `times`. When
    // the wait gives up the result is false, which callers have to check.
    return qmtest::wait_until([&] { return count_in_log(needle) >= times; });
  }
  bool started(std::size_t times = 1) const { return logged(R"("ev":"start")", times); }
  // The configuration folder is watched once the watcher's thread runs.
  bool watching(const qmtest::Background& daemon) const {
    return qmtest::wait_until([&] { return runs_thread(daemon.pid(), "qm-watch-fs"); });
  }
};

// Gives the permission bits only. If the file cannot be read it returns 07777, which no masked
// value can equal, so a missing file fails the comparison instead of passing it.
std::uintmax_t mode_of(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 07777;
}

TEST_F(DaemonRun, FirstStartWritesTheStarterAndLogsStart) {
  auto daemon = start(/*with_config=*/false);  // the default path under HOME
  ASSERT_TRUE(started()) << event_log();
  EXPECT_EQ(qmtest::read_file(home / ".config/quillmar/quillmar.yml"), main_::STARTER_CONFIG);
  // The new log has to begin with the start record: nothing may be logged before it.
  EXPECT_TRUE(event_log().starts_with(R"({"detail":"0.0.1","ev":"start","ts":)")) << event_log();
  // The comparison is exact: the pid file holds the digits alone, with no line break.
  EXPECT_EQ(qmtest::read_file(home / "Library/Application Support/quillmar/daemon.pid"), std::to_string(daemon->pid()));
  EXPECT_EQ(mode_of(log_path()), 0600u);
  EXPECT_EQ(mode_of(home / ".local/state/quillmar"), 0700u);
  EXPECT_EQ(mode_of(home / "Library/Application Support/quillmar"), 0700u);
  EXPECT_EQ(mode_of(home / "Library/Application Support/quillmar/daemon.pid"), 0600u);
  // The diagnostics log is a separate file, and the start record in the event log does not prove
  // that it exists yet, so it gets its own wait.
  ASSERT_TRUE(qmtest::wait_until([&] { return fs::exists(home / "Library/Logs/quillmar/daemon.log"); }));
  EXPECT_EQ(mode_of(home / "Library/Logs/quillmar/daemon.log"), 0600u);
  EXPECT_TRUE(daemon->running());
}

TEST_F(DaemonRun, ALeadingConfigStartsTheDaemonWithThatFileWhateverFollows) {
  // There is no `run` among the arguments, and `vars` would be a command of its own elsewhere; the
  // starter written to the given path shows that the daemon started with that file. The folder
  // `elsewhere` does not exist beforehand.
  qmtest::Background daemon(QM_DAEMON_BIN, {"--config", "~/elsewhere/q.yml", "vars"}, env(/*with_config=*/false),
                            {"USERPROFILE", "QUILLMAR_CONFIG"});
  ASSERT_TRUE(started()) << event_log();
  EXPECT_EQ(qmtest::read_file(home / "elsewhere/q.yml"), main_::STARTER_CONFIG);
}

TEST_F(DaemonRun, ASecondRunAsksTheFirstToReloadAndEnds) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
  auto daemon = start();
  ASSERT_TRUE(started());
  // A different chord count makes the reload's record distinguishable from a load of the first
  // file.
  home.write("cfg/quillmar.yml", "chords:\n  - keys: a\n    text: one\n  - keys: b\n    text: two\n");
  auto second = run_now({"run"});
  EXPECT_EQ(second.code, 0) << second;
  EXPECT_EQ(second.out, "quillmar is already running (pid " + std::to_string(daemon->pid()) + "); asked it to reload\n");
  EXPECT_TRUE(logged(R"({"detail":"2 chords","ev":"reload")")) << event_log();
  EXPECT_EQ(count_in_log(R"("ev":"start")"), 1u);  // the second never got as far as starting
  std::string daemon_log = qmtest::read_file(home / "Library/Logs/quillmar/daemon.log");
  // First and last position are equal only if the text occurs at most once; a second daemon
  // writing here would have added another.
  EXPECT_EQ(daemon_log.find(" rss "), daemon_log.rfind(" rss ")) << daemon_log;  // nor wrote into its log
  EXPECT_EQ(qmtest::read_file(home / "Library/Application Support/quillmar/daemon.pid"), std::to_string(daemon->pid()));
}

TEST_F(DaemonRun, ABenchBesideARunningDaemonEndsWithThree) {
  auto daemon = start();
  ASSERT_TRUE(started());
  // Code 3 sets "another one is running" apart from the general failure code 1, and the running
  // daemon must survive the attempt.
  auto bench = run_now({"bench", "3"});
  EXPECT_EQ(bench.code, 3) << bench;
  EXPECT_EQ(bench.err, "quillmar: another quillmar is running (pid " + std::to_string(daemon->pid()) + "); quit it first\n");
  EXPECT_TRUE(daemon->running());
}

TEST_F(DaemonRun, FileChangesReloadAndABrokenFileKeepsTheLastGoodOne) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
  auto daemon = start();
  // A change made as soon as the daemon has started is reloaded, watched or not yet.
  ASSERT_TRUE(started());
  save("chords:\n  - keys: a\n    text: one\n  - keys: b\n    text: two\n");
  EXPECT_TRUE(logged(R"({"detail":"2 chords","ev":"reload")")) << event_log();

  // From here on the changes are meant to reach the daemon through the watch, so its thread has to
  // run first.
  ASSERT_TRUE(watching(*daemon));
  save("chords: [\n");
  EXPECT_TRUE(logged(R"({"error":")" + config + ": ")) << event_log();

  // Same bytes again: nothing to reload. Then a good file: reloaded.
  save("chords: [\n");
  // The configuration does not include this file, so its appearance must not cause a reload of its
  // own.
  home.write("cfg/packs/unrelated.txt", "not part of the configuration");
  save("chords:\n  - {keys: c, text: c}\n  - {keys: d, text: d}\n  - {keys: e, text: e}\n");
  EXPECT_TRUE(logged(R"({"detail":"3 chords","ev":"reload")")) << event_log();
  // The three are the load of 2 chords, the failed one and the load of 3 chords. The last three
  // writes follow each other without a wait and may settle together or apart; the count has to be
  // the same either way.
  EXPECT_EQ(count_in_log(R"("ev":"reload")"), 3u) << event_log();

  // Each settled change was recorded as a hand edit before the reload.
  std::string history = qmtest::read_file(home / "cfg/.history/history.ndjson");
  EXPECT_NE(history.find("hand-edit"), std::string::npos) << history;
}

TEST_F(DaemonRun, TheProgramsOwnWritesAreNeverTakenForHandEdits) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
  auto daemon = start();
  ASSERT_TRUE(started());
  ASSERT_TRUE(watching(*daemon));
  // Each `add` is a separate process that rewrites the watched file while the daemon runs. One
  // chord plus three added ones gives the 4 awaited below.
  for (const char* keys : {"b", "c", "d"}) {
    auto added = run_now({"add", "--keys", keys, "--text", "from the command line"});
    ASSERT_EQ(added.code, 0) << added;
  }
  EXPECT_TRUE(logged(R"({"detail":"4 chords","ev":"reload")")) << event_log();
  std::string history = qmtest::read_file(home / "cfg/.history/history.ndjson");
  // Only what follows the first "cli" record counts: the file written by hand at the top may
  // rightly have been recorded as a hand edit before it.
  std::size_t first_cli = history.find(R"("source":"cli")");
  ASSERT_NE(first_cli, std::string::npos) << history;
  EXPECT_EQ(history.find(R"("source":"hand-edit")", first_cli), std::string::npos) << history;
}

TEST_F(DaemonRun, TheWatchComesBackWhenTheFolderIsRemovedAndCreatedAgain) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
  auto daemon = start();
  ASSERT_TRUE(started());
  ASSERT_TRUE(watching(*daemon));
  // The daemon may be writing beside the file (its lock, the history) while the folder goes, as it
  // may while a user removes it: the removal is done again until the folder is gone.
  std::error_code removed;
  // `remove_all` reports failure both as the largest value of its type and through `removed`. A
  // folder that is already gone gives 0 and no error, so a repeated attempt ends the wait.
  EXPECT_TRUE(qmtest::wait_until([&] {
    return fs::remove_all(home / "cfg", removed) != static_cast<std::uintmax_t>(-1) && !removed;
  })) << removed.message();
  EXPECT_TRUE(logged(R"({"error":")" + config + ": ")) << event_log();  // the file is gone: a failed reload
  // The folder created here is a new directory under the old name; a watch bound to the removed
  // one would not report this write.
  home.write("cfg/quillmar.yml", "chords:\n  - keys: x\n    text: back\n  - keys: y\n    text: again\n");
  EXPECT_TRUE(logged(R"({"detail":"2 chords","ev":"reload")")) << event_log();
  // A second change after the return shows that the new watch lasts beyond the first reload.
  home.write("cfg/quillmar.yml", "chords: []\n");
  EXPECT_TRUE(logged(R"({"detail":"0 chords","ev":"reload")")) << event_log();
}

TEST_F(DaemonRun, SigusrOneReloads) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
  auto daemon = start();
  ASSERT_TRUE(started());
  // The file has not changed since the start, so this reload can come only from the signal: unlike
  // the watch, a signal reloads the same bytes again.
  ASSERT_TRUE(daemon->signal(SIGUSR1));
  EXPECT_TRUE(logged(R"({"detail":"1 chords","ev":"reload")")) << event_log();
  ASSERT_TRUE(daemon->signal(SIGUSR1));
  ASSERT_TRUE(daemon->signal(SIGUSR1));  // close together: at most one more reload each
  // The two signals may merge into one reload, so the total is 2 or 3, and 2 is all that can be
  // awaited.
  EXPECT_TRUE(logged(R"({"detail":"1 chords","ev":"reload")", 2)) << event_log();
  EXPECT_TRUE(daemon->running());
}

// 150 warnings arrive at once at each reload, far more than the log's channel holds while its
// writer is busy: each reload's record must still be written, and every warning either written or
// counted in a summary just before it.
TEST_F(DaemonRun, EveryReloadIsLoggedAndWarningsPastTheRoomAreCounted) {
  std::string text = "chords:\n";
  // Every chord names a file that does not exist, which gives one warning per chord and still a
  // configuration of 150 chords.
  for (int i = 0; i < 150; ++i) text += "  - keys: f" + std::to_string(i) + "\n    file: missing" + std::to_string(i) + ".txt\n";
  home.write("cfg/quillmar.yml", text);
  auto daemon = start();
  ASSERT_TRUE(started());
  for (std::size_t reloads = 1; reloads <= 3; ++reloads) {
    ASSERT_TRUE(daemon->signal(SIGUSR1));
    // Waiting for this reload's record before the next signal keeps two reloads from merging,
    // which would spoil the tally per reload.
    ASSERT_TRUE(logged(R"({"detail":"150 chords","ev":"reload")", reloads)) << event_log();
  }
  // Warnings are added up until the reload record that follows them, then the sum is stored and
  // starts again at 0. This relies on a reload's warnings standing before its record in the log.
  std::vector<std::size_t> warnings_per_reload;
  std::size_t warnings = 0;
  std::istringstream lines(event_log());
  for (std::string line; std::getline(lines, line);) {
    if (line.find(R"("ev":"reload")") != std::string::npos) {
      warnings_per_reload.push_back(warnings);
      warnings = 0;
    } else if (line.find(R"("ev":"config_warning")") != std::string::npos) {
      std::size_t more = line.find(" more warnings not logged (the log was full)");
      // A plain warning counts as 1. A summary counts as the number at the start of its detail
      // text: the 10 skipped characters are the key, colon and opening quote, and `stoul` stops at
      // the first character that is not a digit. So 100 plain warnings and a summary of 50 make
      // 150.
      warnings += more == std::string::npos ? 1 : std::stoul(line.substr(line.find(R"("detail":")") + 10));
    }
  }
  EXPECT_EQ(warnings_per_reload, (std::vector<std::size_t>{150, 150, 150})) << event_log();
}

TEST_F(DaemonRun, ABrokerThatGoesAwayEndsTheDaemonAndTheDiagnosticsLogSaysWhy) {
  // The test has to end the broker while the daemon runs, so it uses one of its own and leaves the
  // fixture's broker alone.
  auto own_broker = std::make_unique<qmtest::Broker>(home / "other-desktop");
  auto env_here = env();
  for (auto& [name, value] : env_here)
    if (name == "QUILLMAR_DESKTOP") value = own_broker->folder();
  qmtest::Background daemon(QM_DAEMON_BIN, {"run"}, env_here, {"USERPROFILE", "QUILLMAR_RESTART"});
  ASSERT_TRUE(started());
  std::string daemon_log = home / "Library/Logs/quillmar/daemon.log";
  // The memory line shows that the daemon is past its first diagnostics output; only then is the
  // broker taken away, so that the loss hits a running daemon.
  ASSERT_TRUE(qmtest::wait_until([&] { return qmtest::read_file(daemon_log).find(" rss kb=") != std::string::npos; }));
  own_broker.reset();
  ASSERT_TRUE(qmtest::wait_until([&] { return !daemon.running(); })) << "the daemon runs on";
  EXPECT_EQ(daemon.exit_code(), 1);
  EXPECT_NE(qmtest::read_file(daemon_log).find(" desktop_lost the desktop broker in " + home / "other-desktop" +
                                               " went away; ending\n"),
            std::string::npos)
      << qmtest::read_file(daemon_log);
}

TEST_F(DaemonRun, BothLogsRotateAtTheirSizes) {
  // Exactly 5 MiB, and 1 MiB for the diagnostics log below: a file that has just reached its limit
  // must already be rotated at start.
  home.write(".local/state/quillmar/quillmar.log", std::string(5242880, 'j'));
  home.write(".local/state/quillmar/quillmar.log.1", "older");
  home.write("Library/Logs/quillmar/daemon.log", std::string(1048576, 'd'));
  home.write("Library/Logs/quillmar/daemon.log.3", "oldest");
  auto daemon = start();
  ASSERT_TRUE(started());
  EXPECT_EQ(fs::file_size(home / ".local/state/quillmar/quillmar.log.1"), 5242880u);
  // The older file has to move from .1 to .2 before the full log takes the name .1, or its content
  // would be lost.
  EXPECT_EQ(qmtest::read_file(home / ".local/state/quillmar/quillmar.log.2"), "older");
  // The message shows 80 characters only, since a log that failed to rotate would print 5 MiB.
  EXPECT_TRUE(event_log().starts_with(R"({"detail":"0.0.1","ev":"start")")) << event_log().substr(0, 80);

  std::string daemon_log = home / "Library/Logs/quillmar/daemon.log";
  ASSERT_TRUE(qmtest::wait_until([&] { return qmtest::read_file(daemon_log).find(" rss kb=") != std::string::npos; }));
  EXPECT_EQ(fs::file_size(daemon_log + ".1"), 1048576u);
  EXPECT_FALSE(fs::exists(daemon_log + ".2"));
  EXPECT_EQ(qmtest::read_file(daemon_log + ".3"), "oldest");  // no .2 to move over it
  EXPECT_LT(fs::file_size(daemon_log), 400u);  // this run's first lines only
}

TEST_F(DaemonRun, TheFirstLineOfTheDiagnosticsLogSaysWhichDesktopTheRunUses) {
  struct Case {
    std::string desktop;
    std::string line;  // after the time stamp
  };
  const Case cases[] = {
      {broker.folder(), " desktop using the shared desktop in " + broker.folder() + " (broker pid "},
      {home / "no-broker", " desktop using an in-process desktop (no broker in " + home / "no-broker" + ": "},
  };
  const std::string daemon_log = home / "Library/Logs/quillmar/daemon.log";
  for (const Case& c : cases) {
    // Without the removal the second pass would find the first pass's line at the top.
    fs::remove(daemon_log);
    auto e = env();
    for (auto& [name, value] : e)
      if (name == "QUILLMAR_DESKTOP") value = c.desktop;
    qmtest::Background daemon(QM_DAEMON_BIN, {"run"}, e, {"USERPROFILE", "QUILLMAR_RESTART"});
    ASSERT_TRUE(qmtest::wait_until([&] { return qmtest::read_file(daemon_log).find(" rss kb=") != std::string::npos; }))
        << qmtest::read_file(daemon_log);
    std::string first = qmtest::read_file(daemon_log);
    first = first.substr(0, first.find('\n'));
    // "2026-01-02T03:04:05.678+0000": 28 characters of local time.
    ASSERT_GT(first.size(), 28u) << first;
    EXPECT_EQ(first.substr(28, c.line.size()), c.line) << first;
    EXPECT_TRUE(first.ends_with(")")) << first;
    // Both passes share one home. A daemon still running would hold the single instance, and the
    // next one would only ask it to reload and end.
    daemon.kill_hard();
  }
}

TEST_F(DaemonRun, AnUnusablePidFileOrConfigurationPathIsShownAtStart) {
  // With a plain file in the place of the folder, the configuration can be neither read nor
  // created. The daemon starts all the same and logs the error.
  home.write("cfg", "a file where the configuration folder should be");
  auto daemon = start();
  ASSERT_TRUE(started());
  EXPECT_TRUE(logged(R"({"error":")" + config + R"(: Not a directory","ev":"config")")) << event_log();
  EXPECT_FALSE(fs::exists(home / "cfg/quillmar.yml"));
  daemon->kill_hard();

  qmtest::TempDir other;
  // Here the pid file cannot be created. Without it the daemon cannot make sure that it is the
  // only one, so it refuses to start, unlike with a bad configuration path.
  other.write("Library", "a file where the state folder should be");
  qmtest::Invocation invocation;
  invocation.args = {"run"};
  invocation.home = other.path();
  invocation.config = other / "quillmar.yml";
  invocation.env = {{"QUILLMAR_DESKTOP", broker.folder()}};
  auto outcome = qmtest::run_daemon(invocation);
  EXPECT_EQ(outcome.code, 1) << outcome;
  EXPECT_EQ(outcome.err, "quillmar: single-instance lock unavailable (" + other.path() +
                             "/Library/Application Support/quillmar/daemon.pid: Not a directory); not starting\n");
  // The event log lies under `.local`, outside the blocked `Library`, so the refusal can still be
  // recorded.
  EXPECT_NE(qmtest::read_file(other / ".local/state/quillmar/quillmar.log").find(R"("ev":"instance")"), std::string::npos);
  // The refusal comes before the starter configuration would be written.
  EXPECT_FALSE(fs::exists(other / "quillmar.yml"));
}

TEST_F(DaemonRun, AKilledDaemonLeavesNothingThatStopsTheNextStart) {
  auto first = start();
  ASSERT_TRUE(started());
  // A hard kill gives the daemon no chance to clean up, so the pid file stays behind with the old
  // number.
  first->kill_hard();
  auto second = start();
  // Both daemons write to the same event log, so the second start is the second record.
  ASSERT_TRUE(started(2)) << event_log();
  // The new pid may reach the file later than the start record reaches the log, so it is awaited,
  // not read once.
  EXPECT_TRUE(qmtest::wait_until([&] {
    return qmtest::read_file(home / "Library/Application Support/quillmar/daemon.pid") == std::to_string(second->pid());
  }));
  EXPECT_TRUE(second->running());
}

}  // namespace
