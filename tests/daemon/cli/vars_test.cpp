// Black-box tests of `vars`: the configuration's variables as written, in the loader's order.
#include "tests/daemon/cli/cases.h"

namespace {

class Vars : public cli_test::CommandTest {};

TEST_F(Vars, NamesAndValuesAsWritten) {
  home.write("quillmar.yml", "include:\n  - p.yml\nvars:\n  me: Ann\n  n: 3\n  mail: \"${me}@x.org\"\n");
  home.write("p.yml", "vars:\n  team: Blue\n");
  home.write("other.yml", "vars:\n  z: last\n");
  home.write("none.yml", "chords: []\n");
  expect_all({
      {{"vars"}, "me = Ann\nn = 3\nmail = ${me}@x.org\nteam = Blue\n", "", 0},
      {{"vars", "--json"},
       "{\n  \"ok\": true,\n  \"vars\": {\n    \"mail\": \"${me}@x.org\",\n    \"me\": \"Ann\",\n    \"n\": \"3\",\n"
       "    \"team\": \"Blue\"\n  }\n}\n",
       "", 0},
      // the entry resolves --config before the command runs
      {{"vars", "--config", "{dir}/other.yml"}, "z = last\n", "", 0},
      {{"vars", "--json", "--config", "{dir}/none.yml"}, "{\n  \"ok\": true,\n  \"vars\": {}\n}\n", "", 0},
  });
}

}  // namespace
