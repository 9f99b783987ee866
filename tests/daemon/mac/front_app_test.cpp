/*
 * Checks what read_subject reports about the front window: its application, its title and, for a
 * known browser, the address of its page. The window tests open windows through the fixture and
 * read them back under a deadline, which ax_timeout_ms turns into a time-out for a call. Which
 * findings are wanted and whether the chord is secret decide how far the reading goes and whether
 * a cached address may be used.
 */
#include "daemon/mac/front_app.h"

#include <gtest/gtest.h>

#include "daemon/keys/page_url.h"
#include "desktop/apps.h"
#include "desktop/run_loop.h"

namespace {

using mac::app::read_subject;

TEST(FrontApp, AccessibilityTimeOutFollowsTheDeadline) {
  struct Case {
    const char* name;
    worker::Instant deadline, now;
    std::optional<int> timeout;
  };
  // An instant is seconds, then nanoseconds, so {10, 30000000} is 30 ms after {10, 0}. The result
  // is the time left, capped at 50 ms. With nothing left it is absent rather than 0, and that
  // includes the exact moment of the deadline.
  const Case cases[] = {
      {"30 ms left", {10, 30000000}, {10, 0}, 30},
      {"2 s left: at most 50 ms", {12, 0}, {10, 0}, 50},
      {"deadline passed", {10, 0}, {10, 1}, std::nullopt},
      {"exactly at the deadline", {10, 0}, {10, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mac::app::ax_timeout_ms(c.deadline, c.now), c.timeout);
  }
}

// Closes the windows a test opened, even when an assertion ended it early, so that they can't be
// read as the front window by the next test.
class Subject : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int w : windows_) desktop::close_window(w);
  }
  int open(desktop::WindowSpec spec) {
    windows_.push_back(desktop::open_window(spec));
    return windows_.back();
  }
  std::vector<int> windows_;
};

// The first area in the list plays the focused page, and the sizes decide which one is the
// largest. An empty document means the window names none, so the areas are searched.
desktop::WindowSpec browser(const char* id, const char* title, std::vector<desktop::WebArea> areas,
                            const char* document = "") {
  desktop::WindowSpec spec{id, "", title, document, "", ""};
  spec.web_areas = std::move(areas);
  return spec;
}

TEST_F(Subject, AsFarAsTheConditionsNeed) {
  struct Case {
    const char* name;
    desktop::WindowSpec window;
    bool want_title, want_url, secret;
    std::optional<std::string> title, url;
  };
  // The focused page wins at 100 x 100 against 800 x 600. If it has no page address, size decides:
  // 300 x 300 beats 10 x 10. For a secret chord the focused and the largest page must be the same
  // one, otherwise no address is given; a document on the window settles it before either search.
  // Asking for the address brings the title along, even with want_title false.
  const Case cases[] = {
      {"nothing asked: app only", browser("com.apple.Safari", "Docs", {{"https://a.example/", 800, 600}}), false,
       false, false, std::nullopt, std::nullopt},
      {"title only", browser("com.apple.Safari", "Docs", {{"https://a.example/", 800, 600}}), true, false, false,
       "Docs", std::nullopt},
      {"a browser's page, blanks trimmed, case kept",
       browser("com.google.Chrome", "Page", {{"  HTTPS://B.example/X", 800, 600}}), false, true, false, "Page",
       "HTTPS://B.example/X"},
      {"the focused page beats a larger one", browser("com.apple.Safari", "Two",
                                                      {{"https://focused.example/", 100, 100},
                                                       {"https://large.example/", 800, 600}}),
       false, true, false, "Two", "https://focused.example/"},
      {"the focused page has no address: the largest", browser("com.apple.Safari", "Two",
                                                               {{"about:blank", 800, 600},
                                                                {"https://small.example/", 10, 10},
                                                                {"https://large.example/", 300, 300}}),
       false, true, false, "Two", "https://large.example/"},
      {"a secret chord when both findings agree", browser("com.brave.Browser", "Bank",
                                                          {{"https://bank.example/", 800, 600},
                                                           {"https://ad.example/", 10, 10}}),
       false, true, true, "Bank", "https://bank.example/"},
      {"a secret chord when they differ: no page", browser("com.brave.Browser", "Bank",
                                                           {{"https://bank.example/", 10, 10},
                                                            {"https://evil.example/", 800, 600}}),
       false, true, true, "Bank", std::nullopt},
      {"an address that is not a page", browser("com.apple.Safari", "Blank", {{"about:blank", 800, 600}}), false,
       true, false, "Blank", std::nullopt},
      {"the window's document is the page, secret or not",
       browser("com.apple.Safari", "File", {{"https://other.example/", 800, 600}}, "file:///tmp/a.html"), false, true,
       true, "File", "file:///tmp/a.html"},
      {"not a known browser: no page", browser("org.mozilla.firefox", "Fox", {{"https://c.example/", 800, 600}}),
       false, true, false, "Fox", std::nullopt},
      {"an empty title is absent", {"com.apple.TextEdit", "", "", "", "", ""}, true, false, false, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows of earlier rows stay open behind this one. Two rows may share application and title,
    // as the "Two" rows do, without getting each other's cached address, because the window
    // differs.
    open(c.window);
    auto s = read_subject(c.want_title, c.want_url, c.secret, mac::app::deadline_in(100));
    EXPECT_EQ(s.app, c.window.bundle_id);
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.url, c.url);
  }
}

TEST_F(Subject, AddressCachedForTwoSecondsPerWindowAndTitle) {
  int w = open(browser("com.apple.Safari", "Tab", {{"https://one.example/", 800, 600}}));
  auto url = [] { return read_subject(false, true, false, mac::app::deadline_in(100)).url; };
  auto secret_url = [] { return read_subject(false, true, true, mac::app::deadline_in(100)).url; };
  EXPECT_EQ(url(), "https://one.example/");
  // Changes the address but not the title, so the cached entry still matches. The next read has to
  // come within two seconds of the first for the old address to be returned.
  desktop::navigate_window(w, "https://two.example/");
  EXPECT_EQ(url(), "https://one.example/");         // same window and title: cached
  EXPECT_EQ(secret_url(), "https://two.example/");  // never cached for a secret chord
  desktop::set_window_title(w, "Tab two");
  EXPECT_EQ(url(), "https://two.example/");  // the title changed: looked up again
}

TEST_F(Subject, ASlowApplicationCostsNoMoreThanTheDeadline) {
  int w = open(browser("com.apple.Safari", "Slow", {{"https://slow.example/", 800, 600}}));
  // An answer after 500 ms comes too late both for the 100 ms deadline and for the 50 ms cap on a
  // single call. Title and address are then absent, while the application is still named.
  desktop::set_app_response_ms(desktop::window_info(w)->pid, 500);
  auto s = read_subject(true, true, false, mac::app::deadline_in(100));
  EXPECT_EQ(s.app, "com.apple.Safari");
  EXPECT_EQ(s.title, std::nullopt);
  EXPECT_EQ(s.url, std::nullopt);
  // The delay belongs to the application's process and closing the window is all that TearDown
  // does, so it is taken back here.
  desktop::set_app_response_ms(desktop::window_info(w)->pid, 0);
}

}  // namespace
