// A configuration's `import:` sources go through the import conversion at load: its chords join
// the configuration's, its notes become warnings, and the user's own chords win every clash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/config/load.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Gives each test a new directory under /tmp, so the configuration and its import sources are real
// files and the warnings and paths can be compared in full.
class ImportLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/qm-import-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The unnamed stream is destroyed at the end of its statement, so the text is flushed and the
  // file closed before the path goes to the loader. Binary mode keeps line ends as given, and
  // writing a name again replaces the old contents.
  std::string write(const std::string& name, const std::string& text) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  std::string dir_;
};

TEST_F(ImportLoadTest, EveryFormatLoadsThroughTheConversion) {
  struct Case {
    std::string format, name, text;
    Lines chords;    // "keys: text" of the imported chords, after the main file's "ab: mine"
    Lines warnings;  // "{}" stands for the source's full path
  };
  const Case cases[] = {
      {"csv", "s.csv", "keys,text,group\nab,theirs,g\n:sig,Best regards,Mail\n,\n",
       {"sig: Best regards"}, {"import {}: line 4: empty text", "import {}: 'ab' clashes with your chord (kept yours)"}},
      {"TSV", "s.tsv", "trigger\treplace\nzz\tnew\n", {"zz: new"}, {}},
      {"json", "s.json", "{\"snippets\": [{\"trigger\": \":ab\", \"replace\": \"x\"}, 5, {\"text\": \"see you\"}]}",
       {"sy: see you"},
       {"import {}: item 2: invalid type: integer `5`, expected struct JsonRow",
        "import {}: 'ab' clashes with your chord (kept yours)"}},
      {"yml", "p.yml", "chords:\n  - {keys: pk, md: \"**b**\", apps: [Mail]}\n  - {keys: ab, text: other}\n",
       {"pk: **b**"}, {"import {}: 'ab' clashes with your chord (kept yours)"}},
      {"yaml", "bad.yml", "chords:\n  - text: no keys\n", {},
       {"import {}: not a quillmar pack: chords[0]: missing field `keys` at line 2 column 5"}},
      {"markdown", "n.md", "# Notes\n## hi\nthere\n## ab\nclash\n", {"hi: there"},
       {"import {}: 'ab' clashes with your chord (kept yours)"}},
      {"espanso", "base.yml",
       "matches:\n  - trigger: \":d\"\n    replace: \"{{today}}\"\n    vars: [{name: today, type: date}]\n"
       "  - regex: x\n    replace: y\n",
       {"d: ${date:%Y-%m-%d}"}, {"import {}: match 2 (?): regex trigger (unsupported)"}},
      {"espanso", "empty.yml", "", {}, {"import {}: Espanso file: EOF while parsing a value"}},
  };
  for (const auto& c : cases) {
    std::string source = write(c.name, c.text);
    // The source is named without a folder, so it has to be found relative to the main file.
    // quillmar.yml is overwritten in each round.
    std::string main = write("quillmar.yml", "chords:\n  - {keys: ab, text: mine}\nimport:\n  - " + c.format + ": " +
                                                 c.name + "\n");
    // Chords, warnings and files gather in the loader, so each case needs a new one.
    config::ConfigLoader loader;
    auto r = config::load_file(loader, main);
    ASSERT_TRUE(r.ok()) << r.error().message();

    Lines chords, warnings;
    for (const auto& loaded : loader.chords) {
      const config::RawChord& chord = loaded.raw;
      const std::string& from = loader.source_path(loaded);
      // An imported "ab" that won the clash would show here with a text other than "mine".
      if (chord.keys == "ab") {
        EXPECT_EQ(chord.text, "mine") << c.name;
        continue;
      }
      chords.push_back(chord.keys + ": " + chord.text.value_or("<none>"));
      EXPECT_EQ(from, source) << c.name;
    }
    // The string is taken by value because replace edits it. An expected warning must contain
    // "{}", or find returns npos and replace throws.
    for (std::string w : c.warnings) warnings.push_back(w.replace(w.find("{}"), 2, source));
    EXPECT_EQ(chords, c.chords) << c.name;
    EXPECT_EQ(loader.warnings, warnings) << c.name;
    // The source is listed after the main file even when it gives no chords, as with bad.yml and
    // empty.yml.
    EXPECT_EQ(loader.files, (Lines{main, source})) << c.name;
  }
}

}  // namespace
