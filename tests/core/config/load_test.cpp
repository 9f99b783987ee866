/*
 * Loads small configuration trees from disk and compares what the loader ends up holding, or the
 * exact error it returns, with fixed expectations. A fixture gives each test its own temporary
 * directory with a configuration folder and a fake home. Tests write files, call load(), which
 * starts from a fresh loader, and then read the chords, variables, file list and warnings from
 * loader_. Those members describe only the latest load, so checks must follow the call they are
 * about. One test needs no directory and works on the process environment instead.
 */
#include "core/config/load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>


namespace {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A configuration folder in a fresh temporary directory, with a fake home beside it.
class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a pointer to a literal. The directories below are made only once it has succeeded.
    char pattern[] = "/tmp/qm-load-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ + "/cfg";
    home_ = root_ + "/home";
    fs::create_directories(dir_);
    fs::create_directories(home_);
  }
  // The fake home lies under root_ too, so one recursive removal clears everything a test wrote.
  void TearDown() override { fs::remove_all(root_); }

  // The loader reports files by full path, so expectations are built with this helper and not with
  // bare names.
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Creates parent folders, so a name such as packs/p.yml works without preparation. Binary mode
  // keeps byte order marks and invalid UTF-8 exactly as given. The temporary stream closes at the
  // end of its statement, so the text is on disk before the next load reads it.
  std::string write(const std::string& name, const std::string& text) {
    std::string p = path(name);
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // Loads the main file; the error's display, or "" on success.
  std::string load(const std::string& name = "quillmar.yml") {
    // A new loader for each call keeps chords, variables and warnings from an earlier load in the
    // same test out of the result. The home is set by hand so that a leading ~ leads into the
    // temporary directory and not to the real user's files.
    loader_ = config::ConfigLoader{};
    loader_.home = home_;
    auto r = config::load_file(loader_, path(name));
    return r.ok() ? "" : r.error().message();
  }

  // Pairs each chord's keys with the file it came from, in the loader's order. A test can thus see
  // which file won a clash and where the winner stands in the list.
  Pairs chords() const {
    Pairs out;
    for (const auto& chord : loader_.chords) out.emplace_back(chord.raw.keys, loader_.source_path(chord));
    return out;
  }

  std::string root_, dir_, home_;
  config::ConfigLoader loader_;
};

// A file with no bytes, only blanks, or only a byte order mark counts as an empty configuration:
// the load succeeds, main is set and the file is still listed. The last text adds an ideographic
// space after the mark, so blanks are not just ASCII ones. A lone comment is not blank and fails
// in the YAML reader.
TEST_F(LoadTest, EmptyFilesLoadAndACommentAloneFails) {
  for (const std::string text : {"", "  \n\t\n", "\xEF\xBB\xBF", "\xEF\xBB\xBF \xE3\x80\x80\n"}) {
    write("quillmar.yml", text);
    EXPECT_EQ(load(), "") << text;
    EXPECT_TRUE(loader_.chords.empty() && loader_.vars.empty());
    ASSERT_TRUE(loader_.main);
    EXPECT_EQ(loader_.files, std::vector<std::string>{path("quillmar.yml")});
  }
  write("quillmar.yml", "# nothing yet\n");
  EXPECT_EQ(load(), path("quillmar.yml") + ": EOF while parsing a value");
}

// Each row is a main file that must stop the load, with the whole message. The path in front names
// the file at fault, which may be an included one: with a.yml and b.yml including each other, the
// chain is main, a, b, a, and the cycle is reported at a.yml, the file reached twice.
TEST_F(LoadTest, FatalProblems) {
  struct Case { std::string main; std::string error; };
  // The messages hold paths under this test's directory, so the table is built at run time. The
  // explicit length 10 in the NUL row counts the five bytes of a.yml, the NUL and the four of
  // .txt; without it the string would end at the NUL.
  const Case cases[] = {
      {"include: [quillmar.yml]\n", "include cycle at " + path("quillmar.yml")},
      {"include: [a.yml]\n", "include cycle at " + path("a.yml")},  // a.yml and b.yml include each other
      {"include: [nope.yml]\n", path("nope.yml") + ": cannot read: No such file or directory"},
      {"include: [packs]\n", path("packs") + ": cannot read: Is a directory"},
      {"include: [fifo]\n", path("fifo") + ": cannot read: not a regular file"},
      {"include: [latin1.yml]\n", path("latin1.yml") + ": cannot read: not valid UTF-8"},
      // A NUL in the name must not cut it short to the name of another file that exists.
      {"include: [\"a.yml\\0.txt\"]\n", path(std::string("a.yml\0.txt", 10)) + ": cannot read: Invalid argument"},
      {"include: [packs/bad.yml]\n", path("packs/bad.yml") + ": chords: invalid type: null, expected a sequence at line 1 column 9"},
      {"chords:\n  - keys: ab\n  - keys: ab\n", path("quillmar.yml") + ": duplicate keys 'ab'"},
      {"vars:\n  n: ~\n", path("quillmar.yml") + ": vars.n: must be a scalar"},
      {"vars:\n  n:\n", path("quillmar.yml") + ": vars.n: must be a scalar"},
      {"vars:\n  n: [1]\n", path("quillmar.yml") + ": vars.n: must be a scalar"},
      {"vars:\n  n: !x 1\n", path("quillmar.yml") + ": vars.n: must be a scalar"},
      {"vars:\n  5: x\n", path("quillmar.yml") + ": vars: names must be strings"},
      {"- keys: ab\n", path("quillmar.yml") + ": invalid type: sequence, expected struct RawFile"},
  };
  // These files are shared by all rows and written once; the loop replaces only quillmar.yml.
  write("a.yml", "include: [b.yml]\n");
  write("b.yml", "include: [a.yml]\n");
  write("packs/bad.yml", "chords: ~\n");
  write("latin1.yml", "chords: [{keys: ab, text: caf\xE9}]\n");
  // Opening a FIFO for reading normally waits for a writer, and none exists here. The loader has
  // to turn it down by file type, or this test would hang instead of failing.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  for (const auto& c : cases) {
    write("quillmar.yml", c.main);
    EXPECT_EQ(load(), c.error) << c.main;
  }
  // The main file itself, unreadable.
  write("latin1-main.yml", "a: \xff\n");
  EXPECT_EQ(load("latin1-main.yml"), path("latin1-main.yml") + ": cannot read: not valid UTF-8");
  EXPECT_EQ(load("absent.yml"), path("absent.yml") + ": cannot read: No such file or directory");
  // Root can read a file whatever its permission bits say, so this case would load without an
  // error there and is left out.
  if (::geteuid() != 0) {
    write("locked.yml", "a: 1\n");
    ::chmod(path("locked.yml").c_str(), 0);
    EXPECT_EQ(load("locked.yml"), path("locked.yml") + ": cannot read: Permission denied");
  }
}

// Values are turned to text from their parsed form, not copied from the source: 0x1F gives 31,
// 2.50 gives 2.5 and 1e3 gives 1000.0. Redefining a name drops its old place, so `one`, first in
// the main file, ends up last with the include's value.
TEST_F(LoadTest, VariablesBecomeTextInFinalOrder) {
  write("quillmar.yml",
        "vars:\n  one: 1\n  hex: 0x1F\n  price: 2.50\n  flag: true\n  quoted: 'x'\n  big: 1e3\n  neg: -7\n  name: main\n"
        "include: [packs/p.yml]\n");
  write("packs/p.yml", "vars:\n  one: pack\n");
  ASSERT_EQ(load(), "");
  EXPECT_EQ(loader_.vars, (Pairs{{"hex", "31"}, {"price", "2.5"}, {"flag", "true"}, {"quoted", "x"},
                                 {"big", "1000.0"}, {"neg", "-7"}, {"name", "main"}, {"one", "pack"}}));

  // A name is its key without tags, so one file can define it twice: the later one moves to the end.
  write("quillmar.yml", "vars:\n  x: 1\n  y: 2\n  !t x: 3\n");
  ASSERT_EQ(load(), "");
  EXPECT_EQ(loader_.vars, (Pairs{{"y", "2"}, {"x", "3"}}));
}

// An include that repeats a main file's chord replaces it and takes the later position: main gives
// ab, cd; p.yml's ab removes the first and goes after cd. The same keys twice within one file are
// an error instead.
TEST_F(LoadTest, LaterFilesOverrideChordsAndImportsNever) {
  write("quillmar.yml",
        "super: cmd+alt\n"
        "chords:\n  - {keys: ab, text: main}\n  - {keys: cd, text: main}\n"
        "include: [packs/p.yml, packs/q.yml, packs/q.yml]\n");
  write("packs/p.yml", "super: ctrl+alt\nchords:\n  - {keys: ab, text: pack}\n");
  write("packs/q.yml", "chords:\n  - {keys: ef, text: q}\n");
  ASSERT_EQ(load(), "");
  EXPECT_EQ(chords(), (Pairs{{"cd", path("quillmar.yml")}, {"ab", path("packs/p.yml")}, {"ef", path("packs/q.yml")}}));
  EXPECT_EQ(loader_.chords[1].raw.text, "pack");
  ASSERT_TRUE(loader_.main);
  EXPECT_EQ(loader_.main->super_keys, "cmd+alt");  // an include's settings are ignored
  // q.yml is included twice in a row. That is no cycle, since its first reading has ended before
  // the second begins, so it is listed twice while its chord appears once.
  EXPECT_EQ(loader_.files, (std::vector<std::string>{path("quillmar.yml"), path("packs/p.yml"), path("packs/q.yml"),
                                                     path("packs/q.yml")}));
  // After a successful load no file may remain marked as open.
  EXPECT_TRUE(loader_.open_files.empty());
}

// Problems with imports become warnings and the load goes on, unlike problems with includes. Here
// one import is missing, one has an unknown format and one entry names two sources, a CSV file and
// a Markdown file under the home.
TEST_F(LoadTest, ImportsAndTheirWarnings) {
  write("quillmar.yml",
        "secrets:\n  api: x\n"
        "chords:\n  - {keys: ab, text: mine}\n"
        "import:\n"
        "  - csv: missing.csv\n"
        "  - xls: sheet.xls\n"
        "  - csv: snippets.csv\n"
        "    md: ~/notes.md\n");
  write("sheet.xls", "whatever");
  write("snippets.csv", "\xEF\xBB\xBFkeys,text\nab,theirs\nzz,new\n,\n");
  std::ofstream(home_ + "/notes.md") << "## hi\nthere\n";
  ASSERT_EQ(load(), "");
  const std::string main = path("quillmar.yml");
  const std::string csv = path("snippets.csv");
  const std::string md = home_ + "/notes.md";
  // sheet.xls is listed although its format is refused, while missing.csv, which could not be
  // opened, is not.
  EXPECT_EQ(loader_.files, (std::vector<std::string>{main, path("sheet.xls"), csv, md}));
  // The iterator begin() + 3 further down is valid only with at least three warnings, so a shorter
  // list must end the test here.
  ASSERT_GE(loader_.warnings.size(), 3u);
  EXPECT_EQ(loader_.warnings[0], main + ": `secrets:` providers were removed; store values with `quillmar secret set` "
                                        "and use ${secret:NAME}");
  EXPECT_EQ(loader_.warnings[1], "import " + path("missing.csv") + ": No such file or directory (skipped)");
  EXPECT_EQ(loader_.warnings[2], "import " + path("sheet.xls") + ": unknown format 'xls'");
  EXPECT_EQ(std::vector<std::string>(loader_.warnings.begin() + 3, loader_.warnings.end()),
            (std::vector<std::string>{"import " + csv + ": line 4: empty text",
                                      "import " + csv + ": 'ab' clashes with your chord (kept yours)"}));
  EXPECT_EQ(chords(), (Pairs{{"ab", main}, {"zz", csv}, {"hi", md}}));
  EXPECT_EQ(loader_.chords[0].raw.text, "mine");
  EXPECT_EQ(loader_.chords[2].raw.text, "there");
}

// A relative include is resolved against the folder of the file that names it: packs/b.yml asks
// for c.yml and gets packs/c.yml, not a file beside the main one.
TEST_F(LoadTest, HomeExpansionAndRelativeNames) {
  write("quillmar.yml", "include: [~/packs/a.yml, packs/b.yml]\n");
  fs::create_directories(home_ + "/packs");
  std::ofstream(home_ + "/packs/a.yml") << "chords: [{keys: a, text: a}]\n";
  write("packs/b.yml", "include: [c.yml]\n");
  write("packs/c.yml", "chords: [{keys: c, text: c}]\n");
  ASSERT_EQ(load(), "");
  EXPECT_EQ(chords(), (Pairs{{"a", home_ + "/packs/a.yml"}, {"c", path("packs/c.yml")}}));

  struct Case { std::string in; std::optional<std::string> home; std::string out; };
  // Only a ~ that stands alone or comes directly before a slash at the start is replaced. With no
  // home known the text is left as it is.
  const Case cases[] = {
      {"~", "/h", "/h"},
      {"~/", "/h", "/h/"},
      {"~/a/b", "/h", "/h/a/b"},
      {"~x/y", "/h", "~x/y"},
      {"a/~/b", "/h", "a/~/b"},
      {"~/a", std::nullopt, "~/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(config::expand_home(c.in, c.home), c.out) << c.in;
}

TEST(ConfigLoader, HomeComesFromTheEnvironment) {
  struct Case { const char* home; const char* profile; std::optional<std::string> expected; };
  const Case cases[] = {
      {"/home/jo", "C:/Users/jo", "/home/jo"},
      {"", "C:/Users/jo", "C:/Users/jo"},  // empty is unset, as for every per-user path
      {"", nullptr, std::nullopt},
      {nullptr, "C:/Users/jo", "C:/Users/jo"},
      {nullptr, nullptr, std::nullopt},
  };
  const char* saved_home = std::getenv("HOME");
  // The value is copied because the setenv calls below may invalidate the pointer that getenv
  // returned.
  std::string saved = saved_home ? saved_home : "";
  for (const auto& c : cases) {
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    c.profile ? ::setenv("USERPROFILE", c.profile, 1) : ::unsetenv("USERPROFILE");
    EXPECT_EQ(config::ConfigLoader::create().home, c.expected) << (c.home ? c.home : "(unset)");
  }
  ::unsetenv("USERPROFILE");
  // The last row leaves HOME unset, so there is something to restore only if it was set before.
  if (saved_home) ::setenv("HOME", saved.c_str(), 1);
}

TEST_F(LoadTest, ChordAndContextLinesAreRecorded) {
  write("quillmar.yml",
        "chords:\n"                                   // 1
        "  - {keys: fa, file: a.txt}\n"               // 2
        "  - keys: fb\n"                              // 3
        "    group: g\n"                              // 4
        "    apps: [x]\n"                             // 5
        "    file: b.txt\n"                           // 6
        "  - keys: fc  # a note\n"                    // 7
        "    pipe: upper\n"                           // 8
        "  - keys: cx\n"                              // 9
        "    contexts:\n"                             // 10
        "      - when: Mail\n"                        // 11
        "        apps:\n"                             // 12
        "          - nested\n"                        // 13
        "        text: m\n"                           // 14
        "      # a comment\n"                         // 15
        "      - when: Safari\n"                      // 16
        "        text: s\n"                           // 17
        "      - default: true\n"                     // 18
        "        text: d\n"                           // 19
        "  - keys: zz\n"                              // 20
        "    text: z\n");                             // 21
  ASSERT_EQ(load(), "");
  // keys, body line, contexts' lines (none: no record of them)
  using Lines = std::tuple<std::string, std::uint32_t, std::optional<config::ContextLines>>;
  const std::vector<Lines> expected = {
      {"fa", 2, std::nullopt},
      {"fb", 6, std::nullopt},
      {"fc", 0, std::nullopt},  // the comment after the keys hides its line
      {"cx", 0, config::ContextLines{9, {11, 16, 18}}},
      {"zz", 0, std::nullopt},
  };
  std::vector<Lines> recorded;
  // The context lines are copied into an optional so that the tuples compare by content, with
  // nullopt for a chord that has none.
  for (const auto& chord : loader_.chords) {
    recorded.emplace_back(chord.raw.keys, chord.body_line,
                          chord.context_lines ? std::optional(*chord.context_lines) : std::nullopt);
  }
  EXPECT_EQ(recorded, expected);
}

}  // namespace
