/*
 * Checks how an editor is picked and how its start is put together, without starting anything.
 * editor_text chooses between the two settings, and editor_launch turns that text and a path into
 * one of three kinds of launch. applescript_string and open_args are the helpers that keep a path
 * from being read as script or as an option. started() flattens a launch into a word list, so one
 * table can compare all three kinds.
 */
#include "daemon/ui/editor.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(EditorText, VisualThenEditorAnEmptyVisualStillWins) {
  struct Case {
    const char* name;
    std::optional<std::string> visual, editor;
    const char* expected;
  };
  // Unset and empty differ: an empty visual is a choice and gives the empty text, not vim. A value
  // that is not UTF-8 counts as unset, so "vi\xff" falls through to nano.
  const Case cases[] = {
      {"neither", std::nullopt, std::nullopt, ""},
      {"visual", "code --wait", "vim", "code --wait"},
      {"editor only", std::nullopt, "vim", "vim"},
      {"empty visual", "", "vim", ""},
      {"visual not UTF-8", "vi\xff", "nano", "nano"},
      {"neither UTF-8", "\xff", "\xfe", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::editor_text(c.visual, c.editor), c.expected) << c.name;
}

// What is started: "open ARGS…", "osascript ARGS…" or "direct PROGRAM ARGS… / fallback ARGS…".
Args started(const ui::EditorLaunch& launch) {
  Args out;
  if (auto* plain = std::get_if<ui::DefaultEditor>(&launch)) {
    out.push_back("open");
    out.insert(out.end(), plain->open_args.begin(), plain->open_args.end());
  } else if (auto* terminal = std::get_if<ui::TerminalEditor>(&launch)) {
    out.push_back("osascript");
    out.insert(out.end(), terminal->osascript_args.begin(), terminal->osascript_args.end());
  } else {
    // std::get throws for any other alternative, so a new kind of launch needs its own branch
    // above.
    const auto& direct = std::get<ui::DirectEditor>(launch);
    out = {"direct", direct.program};
    out.insert(out.end(), direct.args.begin(), direct.args.end());
    out.push_back("/ fallback");
    out.insert(out.end(), direct.fallback_open_args.begin(), direct.fallback_open_args.end());
  }
  return out;
}

// The expected script is these two pieces with the quoted shell command between them: one line
// runs it in Terminal, the next brings Terminal to the front.
const char* const LEAD = "tell application \"Terminal\" to do script ";
const char* const ACTIVATE = "\ntell application \"Terminal\" to activate";

TEST(EditorLaunch, TerminalEditorsDirectCommandsAndTheDefault) {
  struct Case {
    const char* name;
    const char* editor;
    const char* path;
    Args expected;
  };
  // A path is quoted twice, first for the shell and then for AppleScript: /a"b\c/q.yml gets single
  // quotes around it, then its quote and its backslash each get a backslash in front. The editor
  // text is not shell-quoted, so its options stay separate words. For a path that starts with a
  // dash, "--" goes before it in the command and in the fallback alike.
  const Case cases[] = {
      {"no editor", "", "/c/quillmar.yml", {"open", "-t", "/c/quillmar.yml"}},
      {"only blanks", "  \t", "/c/quillmar.yml", {"open", "-t", "/c/quillmar.yml"}},
      {"vim", "vim", "/c/quillmar.yml",
       {"osascript", "-e", std::string(LEAD) + "\"vim /c/quillmar.yml\"" + ACTIVATE}},
      {"full path with options", "/opt/homebrew/bin/nvim -u NONE", "/c/quillmar.yml",
       {"osascript", "-e", std::string(LEAD) + "\"/opt/homebrew/bin/nvim -u NONE /c/quillmar.yml\"" + ACTIVATE}},
      {"path with a blank", "nano", "/my c/quillmar.yml",
       {"osascript", "-e", std::string(LEAD) + "\"nano '/my c/quillmar.yml'\"" + ACTIVATE}},
      // The quotes of the path and of the editor text cannot end the AppleScript string.
      {"double quote and backslash", "emacs -nw", "/a\"b\\c/q.yml",
       {"osascript", "-e", std::string(LEAD) + "\"emacs -nw '/a\\\"b\\\\c/q.yml'\"" + ACTIVATE}},
      {"line break in the path", "hx", "/a\nb/q.yml",
       {"osascript", "-e", std::string(LEAD) + "\"hx '/a\\nb/q.yml'\"" + ACTIVATE}},
      {"path that looks like an option", "vi", "-rf.yml",
       {"osascript", "-e", std::string(LEAD) + "\"vi -- -rf.yml\"" + ACTIVATE}},
      {"code --wait", "code --wait", "/c/quillmar.yml",
       {"direct", "code", "--wait", "/c/quillmar.yml", "/ fallback", "-t", "/c/quillmar.yml"}},
      {"Vim is not vim", "Vim", "/c/q.yml", {"direct", "Vim", "/c/q.yml", "/ fallback", "-t", "/c/q.yml"}},
      {"direct, dashed path", "subl", "-x.yml",
       {"direct", "subl", "--", "-x.yml", "/ fallback", "-t", "--", "-x.yml"}},
      {"default, dashed path", "", "-x.yml", {"open", "-t", "--", "-x.yml"}},
  };
  for (const Case& c : cases) EXPECT_EQ(started(ui::editor_launch(c.editor, c.path)), c.expected) << c.name;
}

TEST(EditorLaunch, EveryTerminalEditorRunsInTerminal) {
  // Walks the program's own list, so a name added there is tested too. The folder in front shows
  // that only the last part of the path is compared.
  for (std::string_view name : ui::TERMINAL_EDITORS) {
    auto launch = ui::editor_launch(std::string("/usr/bin/") + std::string(name), "/q.yml");
    EXPECT_TRUE(std::holds_alternative<ui::TerminalEditor>(launch)) << name;
  }
}

TEST(AppleScriptString, EscapesWhatCouldEndOrBreakTheString) {
  EXPECT_EQ(ui::applescript_string("plain"), "\"plain\"");
  EXPECT_EQ(ui::applescript_string("a\"b"), "\"a\\\"b\"");
  // The backslash becomes two and the quote gets one of its own, which makes three before the
  // quote. Escaping the quote alone would leave a\\"b, where the string ends early.
  EXPECT_EQ(ui::applescript_string("a\\\"b"), "\"a\\\\\\\"b\"");
  // Left single, a final backslash would escape the closing quote.
  EXPECT_EQ(ui::applescript_string("x\\"), "\"x\\\\\"");
  EXPECT_EQ(ui::applescript_string("\t\r\n"), "\"\\t\\r\\n\"");
}

TEST(OpenArgs, ADashedPathComesAfterTheEndOfOptions) {
  EXPECT_EQ(ui::open_args({"-t"}, "/log"), (Args{"-t", "/log"}));
  EXPECT_EQ(ui::open_args({}, "/c/packs"), (Args{"/c/packs"}));
  // The options stay in front of "--", since anything after it is taken as a file name.
  EXPECT_EQ(ui::open_args({"-t"}, "-log"), (Args{"-t", "--", "-log"}));
  EXPECT_EQ(ui::open_args({}, "-packs"), (Args{"--", "-packs"}));
}

}  // namespace
