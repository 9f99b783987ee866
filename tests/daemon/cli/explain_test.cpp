// Black-box tests of `explain KEYS`: what super+KEYS does, as sentences and as rows.
#include "tests/daemon/cli/cases.h"
#include "tests/daemon/cli/fixture.h"

namespace {

// Checks how the chords bound to given keys are described, both as sentences and as JSON. Each
// test starts from the shared two-file fixture, and the expected texts quote its line numbers, so
// moving a line there changes the results here.
class Explain : public cli_test::CommandTest {
 protected:
  // The main file includes packs/work.yml, so both must exist before a command runs.
  void SetUp() override {
    home.write("quillmar.yml", cli_test::CHORDS_MAIN);
    home.write("packs/work.yml", cli_test::CHORDS_PACK);
  }
};

TEST_F(Explain, OneSentencePerChord) {
  // A chord is located by the line of its keys entry, a context by the line of its own list item:
  // mt starts at 14, its contexts at 16 and 18. Previews show the source text, so ${me} stays
  // unexpanded although me is Ann, a line break becomes a visible sign, and a secret appears as
  // its reference. Because nd has no default context, its sentence adds that it does nothing
  // elsewhere, while mt ends in "otherwise". The stray byte ff becomes the three-byte replacement
  // character ef bf bd in JSON.
  expect_all({
      {{"explain", "sig"}, "super+sig in everywhere: text chord from {dir}/quillmar.yml:4 \u2192 Best,\u23ce${me}\n", "", 0},
      {{"explain", "sf"}, "super+sf in Safari: text chord from {dir}/quillmar.yml:6 \u2192 safari only\n", "", 0},
      {{"explain", "gh"},
       "super+gh in site github.com/login, title \"*PR*\": text chord from {dir}/quillmar.yml:9 (uses a vault secret) "
       "\u2192 ${secret:gh}\n",
       "", 0},
      {{"explain", "mt"},
       "super+mt in everywhere: 2 contexts from {dir}/quillmar.yml:14 (first match wins)\n"
       "  1. when Terminal: md chord at line 16 \u2192 # T\n"
       "  2. otherwise: text chord at line 18 \u2192 other\n",
       "", 0},
      {{"explain", "nd"},
       "super+nd in everywhere: 1 contexts from {dir}/quillmar.yml:20 (first match wins; does nothing elsewhere)\n"
       "  1. when Mail: text chord at line 22 \u2192 v\n",
       "", 0},
      {{"explain", "pk"}, "super+pk in everywhere: table chord from {dir}/packs/work.yml:2 \u2192 a|b\n", "", 0},
      // keys nobody uses are an answer, not a failure
      {{"explain", "zz"}, "no chord 'zz'\n", "", 0},
      {{"explain", "zz", "--json"}, "{\n  \"bindings\": [],\n  \"keys\": \"zz\",\n  \"ok\": true\n}\n", "", 0},
      // JSON stays UTF-8 whatever bytes the keys hold
      {{"explain", "z\xff", "--json"},
       "{\n  \"bindings\": [],\n  \"keys\": \"z\xef\xbf\xbd\",\n  \"ok\": true\n}\n", "", 0},
      {{"explain", "sf", "--json"},
       "{\n  \"bindings\": [\n    {\n      \"file\": \"{dir}/quillmar.yml\",\n      \"keys\": \"sf\",\n"
       "      \"kind\": \"text\",\n      \"line\": 6,\n      \"preview\": \"safari only\",\n      \"secret\": false,\n"
       "      \"where\": [\n        \"Safari\"\n      ]\n    }\n  ],\n  \"keys\": \"sf\",\n  \"ok\": true\n}\n",
       "", 0},
  });
}

}  // namespace
