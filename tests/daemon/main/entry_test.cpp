// Black-box tests of the program's entry: the real binary with its own HOME, TZ and configuration
// path, whole outputs and exit codes compared.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/daemon.h"

namespace {

using qmtest::DaemonTest;
using qmtest::Invocation;
using qmtest::Outcome;

// Starts the real binary once for each row of a table and compares its standard output, standard
// error and exit code. The constants hold the fixed texts byte for byte, so a change of wording in
// the program has to be made here as well. The path tests use `check` as a probe: the
// configuration file it is led to does not exist, and the error, built by `missing`, names the
// path that was chosen. Such a row works only while nothing creates that file.
const std::string HELP =
    "quillmar: hold super, type keys, release.\n"
    "\n"
    "Chords\n"
    "  list [--app APP]                 every chord, where it fires, file:line\n"
    "  explain KEYS                     what super+KEYS does here\n"
    "  set KEYS --text|--md|--table|--file|--run BODY [--when APP] [--in packs/x.yml]\n"
    "                                   add or update one chord in place (comments kept)\n"
    "  rm KEYS                          comment the chord out (# removed <date>)\n"
    "  rename OLD NEW                   change a chord's keys\n"
    "  add --keys K --text BODY         append only (agents); import FMT FILE; pack new NAME\n"
    "\n"
    "Variables and passwords\n"
    "  vars | var set NAME VALUE | var rm NAME\n"
    "  password set|ls|rm NAME          vault secrets (values prompted hidden, never logged)\n"
    "  unlock | lock\n"
    "\n"
    "History (every change is recorded in <config dir>/.history)\n"
    "  history [--file F] [-n 50] [--json]\n"
    "  show ID                          the diff of one change\n"
    "  restore ID [--file F]            write that version back as a NEW change\n"
    "  undo                             restore the version before the last change\n"
    "\n"
    "App\n"
    "  run | check [--json] | doctor | autostart on|off|status | --version\n"
    "  help agent                       the one-line agent usage\n"
    "\n"
    "Every write is checked by loading the whole config and rolled back if it fails.\n"
    "History snapshots are capped at QUILLMAR_HISTORY_MAX_MB (default 50): the oldest\n"
    "hand-edit snapshots are thinned first; log lines are never removed.\n";

const std::string AGENT_USAGE =
    "quillmar list [--app APP] | add --keys K (--text|--md|--table) BODY [--when APP]... [--file PACK.yml] | set KEYS (--text|--md|--table|--file|--run) BODY [--when APP]... [--in PACK.yml] | rm KEYS | rename OLD NEW | var set NAME VALUE | var rm NAME | check [--json] | explain KEYS | import csv|tsv|json|yaml|md|espanso FILE [--prefix P] [--file PACK.yml] | pack new NAME | vars | history [--file F] [-n 50] | show ID | restore ID [--file F] | undo   (add --json for JSON output)\n";

// Expected on standard error together with exit code 2 and an empty standard output, whereas the
// help texts go to standard output with code 0.
const std::string USAGE =
    "quillmar-daemon [run] [--config PATH] | check [PATH] | bench [N] | chord KEYS | list | add | explain | import | pack new | vars (see `quillmar help agent`) | selftest [DIR] (macOS, Windows) | doctor [--json] [--fix] (macOS) | unlock | lock | secret|password set|rm|ls NAME | set | rm | rename | var | history | show | restore | undo | help | autostart on|off|status | --version\n";

class Entry : public DaemonTest {};

TEST_F(Entry, FixedTextsAndUsageErrors) {
  struct Case { std::vector<std::string> args; std::string out; std::string err; int code; };
  // Fixed commands match as a whole: `help agent` prints its text, but one more word after it, or
  // after `--version`, is a usage error.
  const Case cases[] = {
      {{"--version"}, "quillmar-daemon 0.0.1\n", "", 0},
      {{"help"}, HELP, "", 0},
      {{"--help"}, HELP, "", 0},
      {{"-h"}, HELP, "", 0},
      {{"help", "agent"}, AGENT_USAGE, "", 0},
      {{"help", "agent", "extra"}, "", USAGE, 2},
      {{"help", "me"}, "", USAGE, 2},
      {{"--version", "x"}, "", USAGE, 2},
      {{"Help"}, "", USAGE, 2},  // words are compared exactly
      {{"bogus"}, "", USAGE, 2},
      {{"unlock", "now"}, "", USAGE, 2},
      {{"autostart", "maybe"}, "", USAGE, 2},
      // A leading --json names no command, so it never reaches the configuration commands (a
      // leading --config starts the daemon: see the daemon's own tests).
      {{"--json", "list"}, "", USAGE, 2},
      {{"--config"}, "", USAGE, 2},
      {{"check", "--config"}, "", USAGE, 2},
      {{"help", "--config"}, "", USAGE, 2},  // --config without a value wins over everything
  };
  for (const auto& c : cases) {
    Outcome got = run(c.args);
    EXPECT_EQ(got.out, c.out) << c.args[0] << "\n" << got;
    EXPECT_EQ(got.err, c.err) << c.args[0] << "\n" << got;
    EXPECT_EQ(got.code, c.code) << c.args[0] << "\n" << got;
  }
}

// The resolved path shows in the error of `check` on a file that does not exist.
std::string missing(const std::string& path) {
  // The path appears twice. For "/a.yml" the line is "quillmar: /a.yml: /a.yml: cannot read: No
  // such file or directory", so a row passes only if both places name the expected path.
  return "quillmar: " + path + ": " + path + ": cannot read: No such file or directory\n";
}

TEST_F(Entry, ConfigurationPathResolution) {
  const std::string h = home.path();
  // The space in the name shows that trimming the remembered path touches only its ends.
  const std::string chosen = home.mkdir("chosen folder");
  // An existing regular file, for the row where the remembered path is not a folder.
  home.write("a file", "");
  struct Case {
    std::string what;
    std::vector<std::string> args;
    // No value and an empty string are different cases: the row with "" checks that a variable set
    // to nothing counts as not set.
    std::optional<std::string> config;   // QUILLMAR_CONFIG
    // Without a value the remembered-folder file does not exist during the row.
    std::optional<std::string> config_dir;  // content of the remembered-folder file
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset;
    std::string path;
  };
  // The rows fix an order of precedence: the first `--config`, then a QUILLMAR_CONFIG that is not
  // empty, then the remembered folder if it is an existing absolute one, then `.config/quillmar`
  // under the home folder. Only the path from the command line has its `~` expanded; the same
  // "~/x.yml" in QUILLMAR_CONFIG comes back unchanged. With HOME empty the home folder is
  // USERPROFILE, and with HOME removed the path starts at the root.
  const Case cases[] = {
      {"--config with ~", {"check", "--config", "~/x.yml"}, h + "/env.yml", {}, {}, {}, h + "/x.yml"},
      {"the first --config counts", {"check", "--config", "/a.yml", "--config", "/b.yml"}, {}, {}, {}, {}, "/a.yml"},
      {"QUILLMAR_CONFIG unchanged", {"check"}, "~/x.yml", {}, {}, {}, "~/x.yml"},
      {"QUILLMAR_CONFIG over the remembered folder", {"check"}, h + "/env.yml", chosen, {}, {}, h + "/env.yml"},
      {"empty QUILLMAR_CONFIG is ignored", {"check"}, "", {}, {}, {}, h + "/.config/quillmar/quillmar.yml"},
      {"remembered folder, trimmed", {"check"}, {}, "  " + chosen + "\n", {}, {}, chosen + "/quillmar.yml"},
      {"remembered relative folder is ignored", {"check"}, {}, "chosen folder", {}, {}, h + "/.config/quillmar/quillmar.yml"},
      {"remembered file is ignored", {"check"}, {}, h + "/a file", {}, {}, h + "/.config/quillmar/quillmar.yml"},
      {"remembered missing folder is ignored", {"check"}, {}, h + "/gone", {}, {}, h + "/.config/quillmar/quillmar.yml"},
      {"XDG_CONFIG_HOME moves nothing", {"check"}, {}, {}, {{"XDG_CONFIG_HOME", h + "/xdg"}, {"APPDATA", h + "/app"}}, {},
       h + "/.config/quillmar/quillmar.yml"},
      {"empty HOME falls to USERPROFILE", {"check"}, {}, {}, {{"HOME", ""}, {"USERPROFILE", h + "/profile"}}, {},
       h + "/profile/.config/quillmar/quillmar.yml"},
      {"no home at all", {"check"}, {}, {}, {}, {"HOME"}, "/.config/quillmar/quillmar.yml"},
  };
  for (const auto& c : cases) {
    std::string dir_file = h + "/Library/Application Support/quillmar/config-dir";
    // All rows share one home, so a file left by an earlier row would decide the path of the next.
    // The result is ignored because there is often nothing to remove.
    std::remove(dir_file.c_str());
    if (c.config_dir) home.write("Library/Application Support/quillmar/config-dir", *c.config_dir);
    // Built by hand because a row also chooses its QUILLMAR_CONFIG, further variables and the ones
    // to unset.
    Invocation inv;
    inv.args = c.args;
    inv.home = h;
    inv.config = c.config;
    inv.env = c.env;
    inv.unset = c.unset;
    Outcome got = qmtest::run_daemon(inv);
    EXPECT_EQ(got.out, "") << c.what;
    EXPECT_EQ(got.err, missing(c.path)) << c.what;
    EXPECT_EQ(got.code, 1) << c.what;
  }
}

// The remembered-folder file is read only when it is a regular file: a FIFO put there must not
// stall the start of every command.
TEST_F(Entry, RememberedFolderFileThatIsNotARegularFileIsIgnored) {
  const std::string h = home.path();
  // mkfifo does not create parent folders, so they have to be there first.
  home.mkdir("Library/Application Support/quillmar");
  const std::string dir_file = h + "/Library/Application Support/quillmar/config-dir";
  // Opening a FIFO for reading blocks until something opens it for writing, and nothing here does.
  // A program that opened it like a plain file would hang before reaching its command.
  ASSERT_EQ(::mkfifo(dir_file.c_str(), 0600), 0);
  Invocation inv;
  inv.args = {"check"};
  // `config` stays without a value: a path from QUILLMAR_CONFIG would win over the remembered
  // folder, and the test would prove nothing about the FIFO.
  inv.home = h;
  // Bounds the run, so that a stall ends as a failed test and not as a suite that hangs.
  inv.timeout = std::chrono::milliseconds(10000);
  Outcome got = qmtest::run_daemon(inv);
  EXPECT_EQ(got.err, missing(h + "/.config/quillmar/quillmar.yml")) << got;
  EXPECT_EQ(got.code, 1) << got;
}

TEST_F(Entry, CheckTakesTheFirstPositionalWordAfterCheck) {
  const std::string h = home.path();
  struct Case { std::vector<std::string> args; std::string path; };
  // A word that is the value of an option is not positional. In `check --config /p.yml /q.yml` the
  // first path belongs to `--config`, so "/q.yml" is the first positional word, and it wins over
  // `--config` on either side of it. In the last row "x" is skipped in the same way as the value
  // of `--app`.
  const Case cases[] = {
      {{"check"}, h + "/quillmar.yml"},
      {{"check", "~/other.yml"}, h + "/other.yml"},
      {{"check", "--config", "/p.yml"}, "/p.yml"},
      {{"check", "--config", "/p.yml", "/q.yml"}, "/q.yml"},
      {{"check", "/q.yml", "--config", "/p.yml"}, "/q.yml"},
      {{"check", "--app", "x", "/q.yml"}, "/q.yml"},
  };
  for (const auto& c : cases) {
    Outcome got = run(c.args);
    EXPECT_EQ(got.out, "") << c.args.size();
    EXPECT_EQ(got.err, missing(c.path)) << c.args.size();
    EXPECT_EQ(got.code, 1) << c.args.size();
  }
  // An `--app` without its value gets its own message and code 1, unlike `check --config`, which
  // ends in the usage text and code 2.
  Outcome dangling = run({"check", "--app"});
  EXPECT_EQ(dangling.err, "quillmar: --app needs a value\n");
  EXPECT_EQ(dangling.code, 1);
}

}  // namespace
