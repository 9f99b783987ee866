// Black-box tests of `check` in its text form on small configuration files.
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/daemon.h"

namespace {

// The tests run without a sidecar beside the executable or on PATH.
const std::string NO_SIDECAR = "ulk: ulk not found (bundle or PATH)\n";

using qmtest::DaemonTest;
using qmtest::Outcome;

// Each test writes small configuration files into a temporary home, runs the real program's
// `check` command on them, and compares its whole output and its exit code. The fixture adds
// nothing of its own: `home` and `run` come from DaemonTest. The first test walks a table of file
// contents, the second covers which file gets checked, and the last builds its own invocation so
// that each case can set PATH. Loading problems that leave a usable configuration appear as
// warnings on standard output with code 0; load errors go to standard error with code 1 and leave
// standard output empty.
class Check : public DaemonTest {};

TEST_F(Check, ReportsWarningsAndTheChordCountOrTheLoadError) {
  // Two cases below depend on this pack. For include.yml, `ab` collides with the main file's chord
  // and `ef` is new, so ab, cd and ef make 3 chords, not 4. For imports.yml the file has to exist,
  // so that the complaint is about the format and not about a missing file.
  home.write("packs/a.yml",
             "chords:\n"
             "  - keys: ab\n"
             "    text: z\n"
             "  - keys: ef\n"
             "    text: w\n");
  struct Case { std::string name; std::string text; std::string out; std::string err; int code; };
  // {} in the expected texts stands for the file's path.
  const Case cases[] = {
      {"starter.yml",
       "version: 1\n"
       "super: auto               # cmd+alt on macOS, ctrl+alt on Windows/Linux\n"
       "save_key: \"=\"\n"
       "vars:\n"
       "  me: Your Name\n"
       "chords:\n"
       "  - keys: t\n"
       "    text: \"quillmar works \xe2\x9c\x93\"\n"
       "  - keys: sig\n"
       "    text: \"${me}\"\n",
       "ok: 2 chords ({})\n" + NO_SIDECAR, "", 0},
      {"blank.yml", "  \n\n", "ok: 0 chords ({})\n" + NO_SIDECAR, "", 0},
      {"bom.yml", "\xef\xbb\xbf---\n", "ok: 0 chords ({})\n" + NO_SIDECAR, "", 0},
      // an included pack replaces the main file's chord with equal keys
      {"include.yml",
       "include:\n"
       "  - packs/a.yml\n"
       "chords:\n"
       "  - keys: ab\n"
       "    text: x\n"
       "  - keys: cd\n"
       "    text: y\n"
       "secrets:\n"
       "  a: 1\n",
       "warning: {}: `secrets:` providers were removed; store values with `quillmar secret set` and use "
       "${secret:NAME}\n"
       "ok: 3 chords ({})\n" + NO_SIDECAR,
       "", 0},
      // problems with import sources are warnings, not failures
      {"imports.yml",
       "import:\n"
       "  - csv: missing.csv\n"
       "  - xls: packs/a.yml\n"
       "chords:\n"
       "  - keys: ab\n"
       "    text: x\n",
       "warning: import " + home.path() + "/missing.csv: No such file or directory (skipped)\n"
       "warning: import " + home.path() + "/packs/a.yml: unknown format 'xls'\n"
       "ok: 1 chords ({})\n" + NO_SIDECAR,
       "", 0},
      {"comment.yml", "# nothing\n", "", "quillmar: {}: {}: EOF while parsing a value\n", 1},
      // a top node at line 1 column 1 carries no position
      {"list.yml", "- keys: ab\n  text: hi\n", "",
       "quillmar: {}: {}: invalid type: sequence, expected struct RawFile\n", 1},
      {"dupfield.yml", "chords:\n  - keys: a\n    text: x\nchords: []\n", "",
       "quillmar: {}: {}: duplicate field `chords` at line 4 column 1\n", 1},
      {"dupchordfield.yml", "chords:\n  - keys: a\n    text: x\n    text: y\n", "",
       "quillmar: {}: {}: chords[0]: duplicate field `text` at line 4 column 5\n", 1},
      {"texttype.yml", "chords:\n  - keys: ab\n    text: hi\n  - keys: cd\n    text: [x]\n", "",
       "quillmar: {}: {}: chords[1].text: invalid type: sequence, expected a string at line 5 column 11\n", 1},
      {"dupkeys.yml", "chords:\n  - keys: ab\n    text: x\n  - keys: ab\n    text: y\n", "",
       "quillmar: {}: {}: duplicate keys 'ab'\n", 1},
      {"includemissing.yml", "include:\n  - packs/none.yml\n", "",
       "quillmar: {}: " + home.path() + "/packs/none.yml: cannot read: No such file or directory\n", 1},
  };
  // Takes the text by value, so the table stays as it is. Load errors hold the marker twice, and
  // both become the same path. The search starts again from the beginning after each replacement,
  // so the path itself must not contain the marker.
  auto fill = [](std::string text, const std::string& path) {
    for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, path);
    return text;
  };
  for (const auto& c : cases) {
    // All cases share one home, so the relative `packs/a.yml` resolves beside each file.
    std::string path = home.write(c.name, c.text);
    Outcome got = run({"check", path});
    // EXPECT lets the remaining cases run after a mismatch; the case name in the message tells
    // which one failed.
    EXPECT_EQ(got.out, fill(c.out, path)) << c.name << "\n" << got;
    EXPECT_EQ(got.err, fill(c.err, path)) << c.name << "\n" << got;
    EXPECT_EQ(got.code, c.code) << c.name << "\n" << got;
  }
}

TEST_F(Check, FileFromTheResolvedPathOrTheTildeArgument) {
  // The two files differ in their chord count, 1 against 0, so the output shows which one was
  // really read.
  home.write("quillmar.yml", "chords:\n  - keys: a\n    text: x\n");
  home.write("other.yml", "chords: []\n");
  Outcome resolved = run({"check"});
  EXPECT_EQ(resolved.out, "ok: 1 chords (" + home.path() + "/quillmar.yml)\n" + NO_SIDECAR) << resolved;
  EXPECT_EQ(resolved.code, 0);
  // The file argument wins over `--config`, and the path is printed with `~` already expanded.
  Outcome tilde = run({"check", "~/other.yml", "--config", "~/quillmar.yml"});
  EXPECT_EQ(tilde.out, "ok: 0 chords (" + home.path() + "/other.yml)\n" + NO_SIDECAR) << tilde;
  EXPECT_EQ(tilde.code, 0);
}

// The sidecar line: found on PATH it shows its path and version; missing, it is a warning only when the configuration has `run:` chords.
TEST_F(Check, SidecarLine) {
  std::string bin = home.mkdir("bin");
  std::string ulk = bin + "/ulk";
  // The stub gets the name `ulk` through a link, as the lookup goes by file name. Without the link
  // the "found" cases would test nothing, hence ASSERT.
  ASSERT_EQ(::symlink(QM_BINARY_DIR "/qm-ulk-stub", ulk.c_str()), 0);
  std::string plain = home.write("plain.yml", "chords: [{keys: a, text: x}]\n");
  // Differs from plain.yml only in using `run:`, which decides between a note and a warning.
  std::string runs = home.write("runs.yml", "chords: [{keys: a, run: 'ulk go'}]\n");
  // A sidecar that never answers `--version`.
  std::string stuck = home.mkdir("stuck");
  // `exec` replaces the shell with the stub under the same process id, so no shell stays between
  // the caller and the sleeping process.
  home.write("stuck/ulk", std::string("#!/bin/sh\nexec ") + QM_BINARY_DIR + "/qm-ulk-stub sleep 20000 \"$@\"\n");
  // The script is written as an ordinary file and needs the execute bit before it can be started.
  ASSERT_EQ(::chmod((stuck + "/ulk").c_str(), 0755), 0);
  struct Case { std::string path_var; std::string file; std::string last_line; };
  // The second case puts a folder that does not exist first on PATH: the search has to go on to
  // the next entry.
  const Case cases[] = {
      {bin, plain, "ulk: " + ulk + " (ulk-stub 1.0)\n"},
      {"/nonexistent:" + bin, runs, "ulk: " + ulk + " (ulk-stub 1.0)\n"},
      {"/nonexistent", plain, "ulk: ulk not found (bundle or PATH)\n"},
      {"/nonexistent", runs, "warning: run: chords present but ulk not found (bundle or PATH)\n"},
      {stuck, plain, "ulk: " + stuck + "/ulk did not answer --version within 2 s\n"},
      {stuck, runs, "warning: run: chords present but " + stuck + "/ulk did not answer --version within 2 s\n"},
  };
  for (const Case& c : cases) {
    qmtest::Invocation inv;
    inv.args = {"check", c.file};
    inv.home = home.path();
    inv.env = {{"PATH", c.path_var}};
    Outcome got = qmtest::run_daemon(inv);
    // Both files hold one chord, so the first line differs only in the path, and `last_line`
    // carries what the case is about.
    EXPECT_EQ(got.out, "ok: 1 chords (" + c.file + ")\n" + c.last_line) << c.path_var << "\n" << got;
    // Even the sidecar warnings leave the exit code at 0.
    EXPECT_EQ(got.code, 0) << got;
  }
}

}  // namespace
