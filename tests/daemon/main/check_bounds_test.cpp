// Black-box tests of `check` on hostile configuration files, which must be refused with a message
// that names the problem, and on snippet files whose entries the compiler refuses, which must not
// stop the user's own chords from loading.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/daemon.h"

namespace {

using qmtest::DaemonTest;
using qmtest::Outcome;

// Writes generated or faulty files into the home folder, runs `check` on them and compares exit
// code, output and error text. Three builders each aim at a different limit: the depth of variable
// references, the size of an expanded variable and the number of table cells. The import test
// covers the opposite outcome, where bad entries cost only a warning and the command still
// succeeds.
class CheckBounds : public DaemonTest {};

// Each variable refers to the next and the last holds plain text. For 3 that is v1 to v2 to v3,
// with v3 being "end"; the chord uses v1, so the whole chain has to be followed.
std::string variable_chain(int count) {
  std::string text = "vars:\n";
  for (int i = 1; i < count; ++i) text += "  v" + std::to_string(i) + ": \"${v" + std::to_string(i + 1) + "}\"\n";
  text += "  v" + std::to_string(count) + ": end\nchords:\n  - keys: a\n    text: \"${v1}\"\n";
  return text;
}

// Each variable is the next one twice, so the length doubles at each step: for 3, v3 is "ab", v2
// "abab" and v1 8 bytes. With 32 variables v1 would be 2^32 bytes, while the depth stays below the
// limit of 64.
std::string doubling_variables(int count) {
  std::string text = "vars:\n";
  for (int i = 1; i < count; ++i) {
    std::string next = "${v" + std::to_string(i + 1) + "}";
    text += "  v" + std::to_string(i) + ": \"" + next + next + "\"\n";
  }
  text += "  v" + std::to_string(count) + ": ab\nchords:\n  - keys: a\n    text: \"${v1}\"\n";
  return text;
}

// A header of 25,000 columns over short rows: 50 KB of text, a padded grid of 50 million cells.
std::string ragged_table() {
  std::string body(24999, ',');
  // Appends a backslash and an n, not a newline; the double-quoted YAML string turns them into
  // one. With the header this makes 2001 rows.
  for (int r = 0; r < 2000; ++r) body += "\\n" + std::to_string(r);
  return "chords:\n  - keys: tb\n    table: \"" + body + "\"\n";
}

TEST_F(CheckBounds, HostileFilesAreRefusedWithAClearMessage) {
  // The message names 65 variables joined by 64 arrows, so the list stops where the limit was
  // passed rather than running to v20000.
  std::string chain_64;
  for (int i = 1; i <= 64; ++i) chain_64 += "v" + std::to_string(i) + " -> ";
  chain_64 += "v65";
  struct Case { std::string name; std::string text; std::string err; };
  const Case cases[] = {
      {"chain.yml", variable_chain(20000), "vars: nested more than 64 deep: " + chain_64},
      {"doubling.yml", doubling_variables(32), "vars: 'v13' expands to more than 1048576 bytes"},
      {"ragged.yml", ragged_table(),
       "chord 'tb': table: table of 2001 rows by 25000 columns is too large (at most 2000000 cells)"},
  };
  for (const Case& c : cases) {
    std::string path = home.write(c.name, c.text);
    Outcome got = run({"check", path});
    EXPECT_EQ(got.code, 1) << c.name << got;
    EXPECT_EQ(got.out, "") << c.name;
    // Compares the whole error text, so a second message or a warning beside it would fail too.
    EXPECT_EQ(got.err, "quillmar: " + path + ": " + c.err + "\n") << c.name;
  }
}

TEST_F(CheckBounds, ImportedEntriesThatDoNotCompileAreLeftOutWithAWarning) {
  home.write("snippets.csv",
             "keys,text\n"
             "pg,\"${POSTGRES_HOST:-localhost}\"\n"
             "hi,hello there\n"
             "op,\"open ${ here\"\n");
  home.write("espanso.yml",
             "matches:\n"
             "  - trigger: \":logo\"\n"
             "    replace: \"{{< image src=\\\"https://example.com/logo.png\\\" >}}\"\n"
             "  - trigger: \":bye\"\n"
             "    replace: \"see you\"\n");
  std::string path = home.write("quillmar.yml",
                                "import:\n"
                                "  - csv: snippets.csv\n"
                                "  - espanso: espanso.yml\n"
                                "chords:\n"
                                "  - keys: mine\n"
                                "    text: my own chord\n");
  // The warnings are looked for in the normal output, and the exit code stays 0.
  Outcome got = run({"check", path});
  ASSERT_EQ(got.code, 0) << got;
  std::string csv = home / "snippets.csv";
  std::string espanso = home / "espanso.yml";
  EXPECT_NE(got.out.find("warning: import " + csv +
                         ": line 2: unknown provider 'POSTGRES_HOST' in ${POSTGRES_HOST:\xe2\x80\xa6} (chord 'pg')\n"),
            std::string::npos)
      << got;
  EXPECT_NE(got.out.find("warning: import " + csv + ": line 4: unterminated ${\xe2\x80\xa6} in open ${ here\n"),
            std::string::npos)
      << got;
  EXPECT_NE(got.out.find("warning: import " + espanso + ": match 1 (:logo): "), std::string::npos) << got;
  // The user's chord, the CSV's good row and the espanso file's good match.
  EXPECT_NE(got.out.find("ok: 3 chords (" + path + ")\n"), std::string::npos) << got;

  // Runs another command without a path on the same home folder, to see that the user's chord is
  // there outside `check` too.
  Outcome listed = run({"list", "--json"});
  ASSERT_EQ(listed.code, 0) << listed;
  EXPECT_NE(listed.out.find("\"mine\""), std::string::npos) << listed;
}

}  // namespace
