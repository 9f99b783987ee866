#include "daemon/mac/front_app.h"

#include <gtest/gtest.h>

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

class Subject : public ::testing::Test {
 protected:
  void SetUp() override { desktop::mark_main_thread(); }
  void TearDown() override {
    for (int w : windows_) desktop::close_window(w);
  }
  int open(desktop::WindowSpec spec) {
    windows_.push_back(desktop::open_window(spec));
    return windows_.back();
  }
  std::vector<int> windows_;
};

TEST_F(Subject, AsFarAsTheConditionsNeed) {
  struct Case {
    const char* name;
    desktop::WindowSpec window;
    bool want_title, want_url, secret;
    std::optional<std::string> title, url;
  };
  const Case cases[] = {
      {"nothing asked: app only", {"com.apple.Safari", "", "Docs", "", "https://a.example/"}, false, false, false,
       std::nullopt, std::nullopt},
      {"title only", {"com.apple.Safari", "", "Docs", "", "https://a.example/"}, true, false, false, "Docs",
       std::nullopt},
      {"a browser's page, blanks trimmed, case kept",
       {"com.google.Chrome", "", "Page", "", "  HTTPS://B.example/X"}, false, true, false, "Page",
       "HTTPS://B.example/X"},
      {"a secret chord when the page is certain", {"com.brave.Browser", "", "Bank", "", "https://bank.example/"},
       false, true, true, "Bank", "https://bank.example/"},
      {"an address that is not a page", {"com.apple.Safari", "", "Blank", "", "about:blank"}, false, true, false,
       "Blank", std::nullopt},
      {"the window's document is the page", {"com.apple.Safari", "", "File", "file:///tmp/a.html", ""}, false, true,
       false, "File", "file:///tmp/a.html"},
      {"not a known browser: no page", {"org.mozilla.firefox", "", "Fox", "", "https://c.example/"}, false, true,
       false, "Fox", std::nullopt},
      {"an empty title is absent", {"com.apple.TextEdit", "", "", "", ""}, true, false, false, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.window);
    auto s = read_subject(c.want_title, c.want_url, c.secret, mac::app::deadline_in(100));
    EXPECT_EQ(s.app, c.window.bundle_id);
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.url, c.url);
  }
}

TEST_F(Subject, ASlowApplicationCostsNoMoreThanTheDeadline) {
  int w = open({"com.apple.Safari", "", "Slow", "", "https://slow.example/"});
  desktop::set_app_response_ms(desktop::window_info(w)->pid, 500);
  auto s = read_subject(true, true, false, mac::app::deadline_in(100));
  EXPECT_EQ(s.app, "com.apple.Safari");
  EXPECT_EQ(s.title, std::nullopt);
  EXPECT_EQ(s.url, std::nullopt);
  desktop::set_app_response_ms(desktop::window_info(w)->pid, 0);
}

}  // namespace
