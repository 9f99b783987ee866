// Black-box tests of the configuration commands' dispatch and of how replies and failures print.
#include "tests/daemon/cli/cases.h"

namespace {

using cli_test::Case;

// Runs whole command lines against a small configuration and compares standard output, standard
// error and exit code exactly. SetUp writes a configuration that loads, so failures in the first
// two tests come from the arguments or from a clash with its one chord. The last test overwrites
// that file with one that cannot load.
const std::string USAGE =
    "quillmar list [--app APP] | add --keys K (--text|--md|--table) BODY [--when APP]... [--file PACK.yml] | set KEYS "
    "(--text|--md|--table|--file|--run) BODY [--when APP]... [--in PACK.yml] | rm KEYS | rename OLD NEW | var set NAME "
    "VALUE | var rm NAME | check [--json] | explain KEYS | import csv|tsv|json|yaml|md|espanso FILE [--prefix P] "
    "[--file PACK.yml] | pack new NAME | vars | history [--file F] [-n 50] | show ID | restore ID [--file F] | undo   "
    "(add --json for JSON output)";

class Dispatch : public cli_test::CommandTest {
 protected:
  // The unconditional chord ab is what a later add of ab collides with, and the variable me gives
  // vars its one line of output.
  void SetUp() override { home.write("quillmar.yml", "vars:\n  me: Ann\nchords:\n  - keys: ab\n    text: x\n"); }
};

TEST_F(Dispatch, UsageLineForCommandLinesThatFitNoCommand) {
  // Stops the test at once when an edit changes the length of the joined literal, before six cases
  // fail with long texts.
  ASSERT_EQ(USAGE.size(), 476u);
  const std::string failure = "quillmar: " + USAGE + "\n";
  expect_all({
      {{"add", "x"}, "", failure, 1},
      {{"vars", "extra"}, "", failure, 1},
      {{"explain"}, "", failure, 1},
      {{"pack", "old", "NAME"}, "", failure, 1},
      {{"var", "get", "NAME"}, "", failure, 1},
      {{"list", "-x"}, "", failure, 1},  // one dash other than -n is a positional word
  });
}

TEST_F(Dispatch, FailuresPrintOnStandardErrorOrAsJsonOnStandardOutput) {
  // USAGE holds no quotes or backslashes, so it can be embedded in the JSON text unescaped. In the
  // last case 5 must be consumed by -n: left as a positional word, it would give the usage
  // failure, as "vars extra" does.
  expect_all({
      {{"list", "--app"}, "", "quillmar: --app needs a value\n", 1},
      {{"add", "--keys"}, "", "quillmar: --keys needs a value\n", 1},
      {{"add", "--json", "--keys"}, "{\n  \"error\": \"--keys needs a value\",\n  \"ok\": false\n}\n", "", 1},
      {{"vars", "x", "--json"},
       "{\n  \"error\": \"" + USAGE + "\",\n  \"ok\": false\n}\n", "", 1},
      // --json as another option's value is that value and still switches to JSON
      {{"add", "--keys", "ab", "--text", "--json"},
       "{\n  \"error\": \"keys 'ab' already exist in that scope (see `quillmar explain ab`); pick other keys or a "
       "--when scope\",\n  \"ok\": false\n}\n",
       "", 1},
      {{"vars", "-n", "5"}, "me = Ann\n", "", 0},  // -n takes a value
  });
}

TEST_F(Dispatch, ConfigurationThatDoesNotLoad) {
  // Both chords use ab with no condition, so they share a scope and the load fails. Even adding
  // the unrelated keys cd must then be refused with the same error.
  home.write("quillmar.yml", "chords:\n  - keys: ab\n    text: x\n  - keys: ab\n    text: y\n");
  const std::string error = "{dir}/quillmar.yml: duplicate keys 'ab' (run `quillmar check` and fix it first)";
  expect_all({
      {{"vars"}, "", "quillmar: " + error + "\n", 1},
      {{"list"}, "", "quillmar: " + error + "\n", 1},
      {{"explain", "ab"}, "", "quillmar: " + error + "\n", 1},
      {{"add", "--keys", "cd", "--text", "z"}, "", "quillmar: " + error + "\n", 1},
      {{"list", "--json"}, "{\n  \"error\": \"" + error + "\",\n  \"ok\": false\n}\n", "", 1},
  });
}

}  // namespace
