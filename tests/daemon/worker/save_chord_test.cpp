// Saving a chord from the keyboard with the real daemon on a shared desktop: the selection saved
// over a chord that lives in a pack replaces it there, so the saved text is what the keys fire;
// a selection holding a key token is not saved, and the notice says why; with nothing selected
// right after a picture was pasted, the user's clipboard is saved, not the picture.
#include <gtest/gtest.h>

#include "tests/support/desktop_daemon.h"

namespace {

class SaveChord : public qmtest::DaemonOnDesktop {
 protected:
  const std::string MAIN = "save_key: \"=\"\ninclude:\n  - packs/work.yml\nchords:\n  - keys: mn\n    text: main\n";
  const std::string PACK = "chords:\n  - keys: pk\n    text: old\n  - keys: po\n    text: other\n";

  void press_return() const { tool({"key", "36"}); }
};

TEST_F(SaveChord, SavingOverAPackChordReplacesItInThePack) {
  home.write("cfg/quillmar.yml", MAIN);
  home.write("cfg/packs/work.yml", PACK);
  ASSERT_TRUE(start()) << show();

  std::string source = tool({"open", "com.apple.TextEdit", "Source", "--text", "saved words"});
  while (!source.empty() && (source.back() == '\n' || source.back() == ' ')) source.pop_back();
  tool({"select", source, "0", "11"});
  // The daemon copies the selection with command-C and waits 150 ms for it, then takes the
  // clipboard instead: on a busy machine the copy can come later. The clipboard holds the same
  // text, so the saved text is the same whichever the daemon gets.
  tool({"clipboard", "saved words"});
  fire("=");
  ASSERT_TRUE(shows("new keys")) << show();
  type("pk");
  press_return();
  ASSERT_TRUE(shows("pk exists")) << show();
  press_return();
  ASSERT_TRUE(shows("Saved")) << show();

  EXPECT_EQ(qmtest::read_file(home / "cfg/packs/work.yml"),
            "chords:\n  - keys: pk\n    text: \"saved words\"\n  - keys: po\n    text: other\n");
  EXPECT_EQ(qmtest::read_file(home / "cfg/quillmar.yml"), MAIN);
  std::string window = open_window("com.apple.TextEdit", "Target");
  ASSERT_FALSE(window.empty());
  fire("pk");
  EXPECT_TRUE(text_becomes(window, "saved words")) << text(window) << "\n" << show();
}

TEST_F(SaveChord, TextWithAKeyTokenIsNotSaved) {
  home.write("cfg/quillmar.yml", MAIN);
  home.write("cfg/packs/work.yml", PACK);
  ASSERT_TRUE(start()) << show();

  std::string source = tool({"open", "com.apple.TextEdit", "Source", "--text", "echo one{enter}echo two"});
  while (!source.empty() && (source.back() == '\n' || source.back() == ' ')) source.pop_back();
  tool({"select", source, "0", "23"});
  tool({"clipboard", "echo one{enter}echo two"});  // the same text, whether copied in time or not
  fire("=");
  EXPECT_TRUE(shows("nothing saved: a chord cannot type {enter} as text (it would press the key instead)")) << show();
  EXPECT_EQ(show().find("new keys"), std::string::npos) << show();
  EXPECT_EQ(qmtest::read_file(home / "cfg/quillmar.yml"), MAIN);
  EXPECT_EQ(qmtest::read_file(home / "cfg/packs/work.yml"), PACK);
}

TEST_F(SaveChord, RightAfterAPastedPictureTheUsersClipboardIsSaved) {
  // A pasted picture stays on the clipboard for a second before the user's text is put back.
  home.write("cfg/pic.png", std::string("\x89PNG\r\n\x1a\n", 8) + "picture");
  home.write("cfg/quillmar.yml", "save_key: \"=\"\nchords:\n  - keys: p\n    image: pic.png\n");
  ASSERT_TRUE(start()) << show();
  tool({"clipboard", "user words"});
  std::string window = open_window("com.apple.TextEdit", "Notes");
  ASSERT_FALSE(window.empty());
  fire("p");
  fire("=");
  ASSERT_TRUE(shows("new keys")) << show();
  type("uw");
  press_return();
  ASSERT_TRUE(shows("Saved")) << show();
  EXPECT_NE(qmtest::read_file(home / "cfg/quillmar.yml").find("keys: uw\n    text: \"user words\""), std::string::npos)
      << qmtest::read_file(home / "cfg/quillmar.yml");
}

}  // namespace
