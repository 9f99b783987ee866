// Black-box tests of `check --json`: a configuration that loads, and one that does not, reported
// with where the problem is.
#include "tests/daemon/cli/cases.h"

namespace {

class CheckJson : public cli_test::CommandTest {};

// The exit code is 0 even for a configuration that does not load, so a caller has to read "ok"
// instead. A missing import is only a warning: the file still loads, with its own chord counted.
// The path may stand before or after --json, and a second path is ignored.
TEST_F(CheckJson, ReportsTheChordCountOrTheErrorsLocation) {
  home.write("quillmar.yml", "chords:\n  - keys: ab\n    text: x\n  - keys: cd\n    text: y\n");
  home.write("warn.yml", "import:\n  - csv: missing.csv\nchords:\n  - keys: ab\n    text: x\n");
  home.write("syntax.yml", "chords:\n  - keys: ab\n    text: [x\n");
  home.write("dup.yml", "chords:\n  - keys: ab\n    text: x\n  - keys: ab\n    text: y\n");
  home.write("keys.yml", "chords:\n  - keys: ok\n    text: x\n  - keys: AB\n    text: y\n");
  expect_all({
      {{"check", "--json"},
       "{\n  \"chords\": 2,\n  \"file\": \"{dir}/quillmar.yml\",\n  \"ok\": true,\n  \"warnings\": []\n}\n", "", 0},
      {{"check", "--json", "{dir}/warn.yml", "ignored"},
       "{\n  \"chords\": 1,\n  \"file\": \"{dir}/warn.yml\",\n  \"ok\": true,\n  \"warnings\": [\n"
       "    \"import {dir}/missing.csv: No such file or directory (skipped)\"\n  ]\n}\n",
       "", 0},
      {{"check", "{dir}/warn.yml", "--json"},
       "{\n  \"chords\": 1,\n  \"file\": \"{dir}/warn.yml\",\n  \"ok\": true,\n  \"warnings\": [\n"
       "    \"import {dir}/missing.csv: No such file or directory (skipped)\"\n  ]\n}\n",
       "", 0},
      {{"check", "--json", "~/dup.yml"},
       "{\n  \"errors\": [\n    {\n      \"column\": 0,\n      \"file\": \"{dir}/dup.yml\",\n      \"line\": 2,\n"
       "      \"message\": \"{dir}/dup.yml: duplicate keys 'ab'\"\n    }\n  ],\n  \"ok\": false\n}\n",
       "", 0},
      {{"check", "--json", "{dir}/missing.yml"},
       "{\n  \"errors\": [\n    {\n      \"column\": 0,\n      \"file\": \"{dir}/missing.yml\",\n      \"line\": 0,\n"
       "      \"message\": \"{dir}/missing.yml: cannot read: No such file or directory\"\n    }\n  ],\n"
       "  \"ok\": false\n}\n",
       "", 0},
      // the parser's line and column
      {{"check", "--json", "{dir}/syntax.yml"},
       "{\n  \"errors\": [\n    {\n      \"column\": 1,\n      \"file\": \"{dir}/syntax.yml\",\n      \"line\": 4,\n"
       "      \"message\": \"{dir}/syntax.yml: did not find expected ',' or ']' at line 4 column 1, while parsing a "
       "flow sequence at line 3 column 11\"\n    }\n  ],\n  \"ok\": false\n}\n",
       "", 0},
      // a message naming only the chord: the line of its item
      {{"check", "--json", "{dir}/keys.yml"},
       "{\n  \"errors\": [\n    {\n      \"column\": 0,\n      \"file\": \"{dir}/keys.yml\",\n      \"line\": 4,\n"
       "      \"message\": \"{dir}/keys.yml: invalid keys 'AB': use 1-8 chars of a-z 0-9\"\n    }\n  ],\n"
       "  \"ok\": false\n}\n",
       "", 0},
  });
}

}  // namespace
