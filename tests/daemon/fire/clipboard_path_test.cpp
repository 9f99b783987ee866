// The built-in clipboard-path action on the in-process desktop: copied files typed as quoted
// paths, a copied image saved under a free name, and a clipboard with neither refused.
#include "daemon/fire/clipboard_path.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "daemon/config/config_file.h"
#include "desktop/apps.h"
#include "desktop/event.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"
#include "tests/support/daemon.h"
#include "tests/support/main_queue.h"

namespace {

using namespace std::chrono_literals;
using qmtest::TempDir;

using qmtest::on_worker;

desktop::PasteItem item_of(std::string type, std::string bytes) {
  desktop::PasteItem item;
  item.representations.emplace_back(std::move(type), std::move(bytes));
  return item;
}

void copy_files(const std::vector<std::string>& paths) {
  std::vector<desktop::PasteItem> items;
  for (const std::string& p : paths) items.push_back(item_of(desktop::kTypeFileUrl, "file://" + p));
  desktop::pasteboard_clear();
  desktop::pasteboard_write(std::move(items));
}

class ClipboardPath : public ::testing::Test {
 protected:
  void TearDown() override {
    // Windows stay open until the test ends, so a test that calls act several times has several
    // open, the newest in front.
    for (int w : windows_) desktop::close_window(w);
  }
  // Runs the action in a fresh window of `bundle` and gives the window's text, or the error.
  std::string act(const std::string& yaml, const std::string& bundle, keys::AppClass cls) {
    auto config = state::parse_config_text(yaml);
    EXPECT_TRUE(config) << config.error();
    // The action is told the application's class but not a window, so the keys go to the front
    // one; opening it just before makes that this window.
    int w = desktop::open_window({bundle, "", "T", "", "", ""});
    windows_.push_back(w);
    auto done = on_worker([&] { return worker::perform_clipboard_path({}, **config, cls); });
    if (!done) return "error: " + done.error();
    EXPECT_EQ(done->method, "clipboard_path");
    desktop::flush_events();  // every key typed is in the window
    // Typed text reaches the window through the main loop, so the loop has to run before the text
    // is read.
    desktop::main_loop().pump();
    return desktop::window_text(w).value_or("<none>");
  }
  std::vector<int> windows_;
};

// The files are copied once and the action runs three times, so it must leave the pasteboard as it
// found it.
TEST_F(ClipboardPath, FilesTypedQuotedByMode) {
  copy_files({"/tmp/a b.txt", "/tmp/plain.txt", "/tmp/it's"});
  struct Case {
    std::string yaml;
    std::string bundle;
    keys::AppClass cls;
    std::string typed;
  };
  // In a terminal only paths that need quotes get them, so /tmp/plain.txt stays bare. The
  // apostrophe in /tmp/it's closes the quotes, is written as \' and opens them again, giving
  // '/tmp/it'\''s'. Elsewhere paths are typed raw. A space joins them unless multi: newline is
  // set.
  const Case cases[] = {
      {"chords: []\n", "com.apple.Terminal", keys::AppClass::Terminal,
       "'/tmp/a b.txt' /tmp/plain.txt '/tmp/it'\\''s'"},
      {"chords: []\n", "com.apple.TextEdit", keys::AppClass::Other, "/tmp/a b.txt /tmp/plain.txt /tmp/it's"},
      {"clipboard_path: {multi: newline}\n", "com.apple.TextEdit", keys::AppClass::Other,
       "/tmp/a b.txt\n/tmp/plain.txt\n/tmp/it's"},
  };
  for (const Case& c : cases) EXPECT_EQ(act(c.yaml, c.bundle, c.cls), c.typed) << c.yaml;
}

TEST_F(ClipboardPath, ImageSavedUnderAFreeName) {
  TempDir dir;
  desktop::pasteboard_clear();
  // The item's type marks it as an image; the bytes are not a real picture and are still accepted.
  desktop::pasteboard_write({item_of("public.png", "\x89PNG fake")});
  // The shots folder does not exist yet, so the action has to create it.
  std::string yaml = "clipboard_path: {folder: '" + dir.path() + "/shots', name: 'shot.png'}\n";
  EXPECT_EQ(act(yaml, "com.apple.TextEdit", keys::AppClass::Other), dir.path() + "/shots/shot.png");
  // A taken name gets a counter before its extension: shot.png, then shot-1.png, then shot-2.png.
  // Earlier files are not overwritten.
  EXPECT_EQ(act(yaml, "com.apple.TextEdit", keys::AppClass::Other), dir.path() + "/shots/shot-1.png");
  EXPECT_EQ(act(yaml, "com.apple.TextEdit", keys::AppClass::Other), dir.path() + "/shots/shot-2.png");
  EXPECT_EQ(qmtest::read_file(dir.path() + "/shots/shot-2.png"), "\x89PNG fake");
  // The leading dot of .hidden does not start an extension, so the counter goes at the end:
  // .hidden-1.
  std::string noext = "clipboard_path: {folder: '" + dir.path() + "', name: '.hidden'}\n";
  EXPECT_EQ(act(noext, "com.apple.TextEdit", keys::AppClass::Other), dir.path() + "/.hidden");
  EXPECT_EQ(act(noext, "com.apple.TextEdit", keys::AppClass::Other), dir.path() + "/.hidden-1");
  // The name template is expanded with nothing gathered: a clipboard placeholder fails.
  std::string clip = "clipboard_path: {folder: '" + dir.path() + "', name: '${clipboard}.png'}\n";
  EXPECT_EQ(act(clip, "com.apple.TextEdit", keys::AppClass::Other), "error: clipboard has no text");
}

TEST_F(ClipboardPath, TextOnlyIsRefused) {
  // Text counts as neither a file nor an image, even though it could be typed.
  desktop::set_clipboard_text("just words");
  EXPECT_EQ(act("chords: []\n", "com.apple.TextEdit", keys::AppClass::Other), "error: clipboard has no file or image");
}

}  // namespace
