// Putting evaluated output into the front window of the in-process desktop: typed or pasted by
// the inject mode, the application's class and the output's length, secret output always typed,
// rich pieces pasted where they stand, run pieces started (or refused while one runs), and
// Return for `submit` only in a terminal.
#include "daemon/fire/inject_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "daemon/runner/running_keys.h"
#include "daemon/config/config_file.h"
#include "desktop/apps.h"
#include "desktop/event.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"
#include "tests/support/main_queue.h"
#include "tests/support/test_clock.h"

namespace {

using namespace std::chrono_literals;
using output::Piece;

constexpr const char* TERMINAL = "com.apple.Terminal";
constexpr const char* WORD = "com.microsoft.Word";
constexpr const char* EDITOR = "com.apple.TextEdit";

output::RichPayload rich(std::string plain, std::string html) {
  output::RichPayload payload;
  payload.plain = std::move(plain);
  payload.html = std::move(html);
  return payload;
}

struct Case {
  const char* name;
  std::string inject;  // the `inject:` setting
  const char* bundle;
  keys::AppClass cls;
  output::Output out;
  bool submit;
  std::string label;
  std::size_t chars;
  std::string window;  // what the window holds afterwards
  bool pasted;         // the pasteboard was written
  // Keys follow a paste: the desktop stand-in applies a paste on its main queue, possibly after
  // those keys, so only the characters are compared, not their order.
  bool keys_after_paste = false;
};

std::string sorted(std::string s) {
  std::sort(s.begin(), s.end());
  return s;
}

class InjectOutput : public ::testing::Test {
 protected:

  void SetUp() override { qmtest::test_clock(); }

  void check(const Case& c) {
    SCOPED_TRACE(c.name);
    auto config = state::parse_config_text("inject: " + c.inject + "\nchords: []\n");
    ASSERT_TRUE(config) << config.error();
    int w = desktop::open_window({c.bundle, "", "T", "", "", ""});
    desktop::set_clipboard_text("user clip");
    std::int64_t before = desktop::pasteboard_change_count();
    auto result = qmtest::on_worker(
        [&] { return worker::inject_output(c.out, **config, "k", c.submit, c.cls, [](runner::RunResult) {}); });
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->method, c.label);
    EXPECT_EQ(result->chars, c.chars);
    auto holds = [&] {
      std::string now = desktop::window_text(w).value_or("");
      return c.keys_after_paste ? sorted(now) == sorted(c.window) : now == c.window;
    };
    // The clock stands still meanwhile: the application takes a paste when its command-V gets
    // there, which on a busy machine can be after the restore delay has passed on a real clock.
    EXPECT_TRUE(qmtest::serve_main_until(holds)) << desktop::window_text(w).value_or("<none>") << " instead of " << c.window;
    EXPECT_EQ(desktop::pasteboard_change_count() != before, c.pasted);
    desktop::close_window(w);
    // Whatever was pasted, the user's clipboard comes back once the restore delay has passed.
    EXPECT_TRUE(qmtest::serve_main_until([] {
      if (qmtest::test_clock().waiting() > 0) qmtest::test_clock().advance(50ms);
      return desktop::pasteboard_plain_text(desktop::pasteboard_items()) == "user clip";
    })) << desktop::pasteboard_plain_text(desktop::pasteboard_items()).value_or("<no text>");
  }
};

output::Output text(std::string s, bool sensitive = false) { return {{Piece(std::move(s))}, sensitive}; }

TEST_F(InjectOutput, TypeOrPaste) {
  std::string s64(64, 'a'), s65(65, 'a'), s200(200, 'b'), s201(201, 'b'), s10k(10000, 'c');
  const Case cases[] = {
      {"terminal, 64 characters on one line: typed", "auto", TERMINAL, keys::AppClass::Terminal, text(s64), false,
       "type", 64, s64, false},
      {"terminal, 65 characters: pasted, Return after", "auto", TERMINAL, keys::AppClass::Terminal, text(s65), true,
       "paste", 65, s65 + "\n", true, true},
      {"terminal, a line feed: pasted", "auto", TERMINAL, keys::AppClass::Terminal, text("ab\nc"), false, "paste", 4,
       "ab\nc", true},
      {"Word, 200 characters: typed", "auto", WORD, keys::AppClass::Office, text(s200), false, "type", 200, s200, false},
      {"Word, 201 characters: pasted", "auto", WORD, keys::AppClass::Office, text(s201), false, "paste", 201, s201, true},
      {"an editor, 10 000 characters: typed", "auto", EDITOR, keys::AppClass::Other, text(s10k), false, "type", 10000,
       s10k, false},
      {"inject: paste", "paste", EDITOR, keys::AppClass::Other, text("short"), false, "paste", 5, "short", true},
      {"inject: type into a terminal with a line feed", "type", TERMINAL, keys::AppClass::Terminal, text("a\nb"), false,
       "type", 3, "a\nb", false},
      {"inject: paste with a key: typed piece by piece", "paste", EDITOR, keys::AppClass::Other,
       {{Piece(std::string("x")), Piece(output::KeyCode::Enter), Piece(std::string("y"))}, false}, false, "type", 2,
       "x\ny", false},
      {"submit outside a terminal presses nothing", "auto", EDITOR, keys::AppClass::Other, text("hi"), true, "type", 2,
       "hi", false},
      {"empty output in a terminal still presses Return", "auto", TERMINAL, keys::AppClass::Terminal, {}, true, "type",
       0, "\n", false},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(InjectOutput, SecretOutputIsAlwaysTyped) {
  std::string long_secret(300, 's');
  const Case cases[] = {
      {"a secret with a line feed into a terminal", "auto", TERMINAL, keys::AppClass::Terminal, text("pw\nx", true),
       false, "type", 4, "pw\nx", false},
      {"a long secret into Word", "auto", WORD, keys::AppClass::Office, text(long_secret, true), false, "type", 300,
       long_secret, false},
      {"a secret under inject: paste", "paste", EDITOR, keys::AppClass::Other, text("pw", true), false, "type", 2, "pw",
       false},
      {"a secret's rich piece is typed as its text", "auto", EDITOR, keys::AppClass::Other,
       {{Piece(rich("token", "<b>token</b>"))}, true}, false, "type", 0, "token", false},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(InjectOutput, RichAndRunPiecesWhereTheyStand) {
  runner::claim_keys("k");  // a run of these keys is still going
  const Case cases[] = {
      {"text, rich paste, text", "auto", EDITOR, keys::AppClass::Other,
       {{Piece(std::string("a ")), Piece(rich("B", "<b>B</b>")), Piece(std::string(" c"))}, false}, false, "paste_rich", 4,
       "a B c", true, true},
      {"a run while one for the same keys goes on", "auto", EDITOR, keys::AppClass::Other,
       {{Piece(std::string("before ")), Piece(output::RunArgs{{"ulk", "go"}, 1000})}, false}, false, "run_busy", 7,
       "before ", false},
  };
  for (const Case& c : cases) check(c);
  runner::release_keys("k");
}

// A picture-only paste into a terminal is refused; what was typed before it stays, nothing after.
TEST_F(InjectOutput, RefusedRichPasteStopsTheWalk) {
  auto config = state::parse_config_text("chords: []\n");
  int w = desktop::open_window({TERMINAL, "", "T", "", "", ""});
  output::RichPayload picture;
  picture.svg = "<svg/>";
  output::Output out{{Piece(std::string("ab")), Piece(picture), Piece(std::string("cd"))}, false};
  auto result =
      qmtest::on_worker([&] { return worker::inject_output(out, **config, "k", true, keys::AppClass::Terminal, {}); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "nothing this app can paste (picture into a terminal?)");
  desktop::flush_events();  // every key typed so far is in the window
  EXPECT_TRUE(qmtest::serve_main_until([&] { return desktop::window_text(w) == "ab"; }))
      << desktop::window_text(w).value_or("<none>");
  desktop::close_window(w);
}

}  // namespace
