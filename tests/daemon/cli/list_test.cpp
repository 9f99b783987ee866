// Black-box tests of `list`: one row per chord with where it fires and where it is written, and
// the `--app` filter judged from the conditions alone.
#include "tests/daemon/cli/cases.h"
#include "tests/daemon/cli/fixture.h"

namespace {

// Runs `list` against a small configuration and compares its whole output, error text and exit
// code. SetUp writes a main file and a pack before each test; the first two tests read that pair,
// while the last two overwrite the main file with their own. The row constants hold one chord's
// expected text each, so a filter case is the concatenation of the rows that survive, in order.
class List : public cli_test::CommandTest {
 protected:
  void SetUp() override {
    home.write("quillmar.yml", cli_test::CHORDS_MAIN);
    home.write("packs/work.yml", cli_test::CHORDS_PACK);
  }
};

const std::string SIG = "sig      text    everywhere           {dir}/quillmar.yml:4  Best,\u23ce${me}\n";
const std::string SF = "sf       text    Safari               {dir}/quillmar.yml:6  safari only\n";
// A place wider than its 20 columns is not cut; it pushes the file location to the right.
const std::string GH = "gh       text    site github.com/login,title \"*PR*\" {dir}/quillmar.yml:9  ${secret:gh}\n";
const std::string MT =
    "mt       md      everywhere           {dir}/quillmar.yml:14  2 contexts\n"
    "  \u251c md      Terminal           :16  # T\n"
    "  \u251c text    default            :18  other\n";
// Its one context is for Mail and there is no default, so it drops out for other applications
// although its own row says everywhere.
const std::string ND =
    "nd       text    everywhere           {dir}/quillmar.yml:20  1 contexts\n"
    "  \u251c text    Mail               :22  v\n";
const std::string PK = "pk       table   everywhere           {dir}/packs/work.yml:2  a|b\n";

TEST_F(List, RowsInConfigurationOrderFilteredByApplication) {
  // In the last case ND is missing, which shows that Notes was used: Mail would have kept it.
  expect_all({
      {{"list"}, SIG + SF + GH + MT + ND + PK, "", 0},
      // the pattern is found in the last part of a bundle identifier; site and title never exclude
      {{"list", "--app", "com.apple.Safari"}, SIG + SF + GH + MT + PK, "", 0},
      // a default context keeps a chord; contexts only for other applications do not
      {{"list", "--app", "Mail"}, SIG + GH + MT + ND + PK, "", 0},
      {{"list", "--app", "Notes", "--app", "Mail"}, SIG + GH + MT + PK, "", 0},  // the first --app counts
  });
}

TEST_F(List, JsonRows) {
  // The filter picks whole chords: mt keeps its default context next to the Terminal one. Its
  // top-level kind and preview repeat the first context, where the text row prints a count.
  expect({{"list", "--app", "Terminal", "--json"},
          "{\n  \"chords\": [\n"
          "    {\n      \"file\": \"{dir}/quillmar.yml\",\n      \"keys\": \"sig\",\n      \"kind\": \"text\",\n"
          "      \"line\": 4,\n      \"preview\": \"Best,\\n${me}\",\n      \"secret\": false,\n"
          "      \"where\": [\n        \"everywhere\"\n      ]\n    },\n"
          "    {\n      \"file\": \"{dir}/quillmar.yml\",\n      \"keys\": \"gh\",\n      \"kind\": \"text\",\n"
          "      \"line\": 9,\n      \"preview\": \"${secret:gh}\",\n      \"secret\": true,\n"
          "      \"where\": [\n        \"site github.com/login\",\n        \"title \\\"*PR*\\\"\"\n      ]\n    },\n"
          "    {\n      \"contexts\": [\n"
          "        {\n          \"kind\": \"md\",\n          \"line\": 16,\n          \"preview\": \"# T\",\n"
          "          \"secret\": false,\n          \"when\": [\n            \"Terminal\"\n          ]\n        },\n"
          "        {\n          \"kind\": \"text\",\n          \"line\": 18,\n          \"preview\": \"other\",\n"
          "          \"secret\": false,\n          \"when\": [\n            \"default\"\n          ]\n        }\n"
          "      ],\n"
          "      \"file\": \"{dir}/quillmar.yml\",\n      \"keys\": \"mt\",\n      \"kind\": \"md\",\n"
          "      \"line\": 14,\n      \"preview\": \"# T\",\n      \"secret\": false,\n"
          "      \"where\": [\n        \"everywhere\"\n      ]\n    },\n"
          "    {\n      \"file\": \"{dir}/packs/work.yml\",\n      \"keys\": \"pk\",\n      \"kind\": \"table\",\n"
          "      \"line\": 2,\n      \"preview\": \"a|b\",\n      \"secret\": false,\n"
          "      \"where\": [\n        \"everywhere\"\n      ]\n    }\n"
          "  ],\n  \"ok\": true\n}\n",
          "", 0});
}

TEST_F(List, NoChords) {
  // The pack is still on disk but no longer included, so its chord must not appear.
  home.write("quillmar.yml", "vars:\n  a: b\n");
  expect_all({
      {{"list"}, "\n", "", 0},
      {{"list", "--json"}, "{\n  \"chords\": [],\n  \"ok\": true\n}\n", "", 0},
  });
}

TEST_F(List, LongPreviewsAreCut) {
  // 120 characters is the longest preview shown whole. The 121st is replaced by an ellipsis, which
  // comes on top of the 120.
  std::string exact(120, 'x');
  home.write("quillmar.yml", "chords:\n  - keys: a\n    text: " + exact + "\n  - keys: b\n    text: " + exact + "y\n");
  expect({{"list"},
          "a        text    everywhere           {dir}/quillmar.yml:2  " + exact + "\n" +
              "b        text    everywhere           {dir}/quillmar.yml:4  " + exact + "\u2026\n",
          "", 0});
}

}  // namespace
