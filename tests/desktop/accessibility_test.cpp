// Accessibility's element tree: the walk up from the focused element to the window, the search
// down through a window's pages, stable identities, the caret, and messaging time-outs.
#include "desktop/accessibility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unordered_set>

#include "desktop/apps.h"
#include "desktop/run_loop.h"

namespace {

using namespace desktop;

// Reads one attribute with a 50 ms time-out. The status is handed out only when the caller passes
// a pointer; otherwise a failed read shows up as an unexpected value in the caller's check.
AxValue read(AxElement e, const char* attribute, int* error = nullptr) {
  AxValue v;
  int status = ax_copy_attribute(e, attribute, 0.05, &v);
  if (error) *error = status;
  return v;
}

// Gives each test a fresh browser window with three pages of different sizes, the last without an
// address, and a text view holding "hello". Tests may retitle, navigate or take the caret away,
// since the window is closed afterwards.
class DesktopAccessibility : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = open_window({"com.google.Chrome", "Google Chrome", "Docs", "", "", "hello", 0,
                           {{"https://docs.example/a", 1200, 800}, {"https://ads.example/b", 300, 250}, {"", 1600, 900}}});
    // The process id comes from the opened window, and the element tree is entered through it.
    pid_ = window_info(window_)->pid;
  }
  void TearDown() override { close_window(window_); }
  int window_ = 0;
  int pid_ = 0;
};

TEST_F(DesktopAccessibility, TheWalkFromTheFocusReachesTheFocusedWindow) {
  AxElement app = ax_application(pid_);
  AxElement window = read(app, "AXFocusedWindow").element;
  EXPECT_EQ(read(window, "AXTitle").text, "Docs");
  AxElement focus = read(app, "AXFocusedUIElement").element;
  EXPECT_EQ(read(ax_system_wide(), "AXFocusedUIElement").element, focus);

  // Up from the focus: the text view, the page holding it (with its address), the window.
  std::vector<std::string> roles;
  std::string url;
  AxElement at = focus;
  // The bound of 60 steps ends the walk if parents ever form a loop, and an id of 0 ends it when
  // there is no parent.
  for (int i = 0; i < 60 && at.id != 0; ++i) {
    roles.push_back(read(at, "AXRole").text);
    if (roles.back() == "AXWebArea") url = read(at, "AXURL").text;
    // Stopping here leaves the window itself in `at`, which is compared below with the one the
    // application reported.
    if (roles.back() == "AXWindow") break;
    at = read(at, "AXParent").element;
  }
  EXPECT_EQ(roles, (std::vector<std::string>{"AXTextArea", "AXWebArea", "AXWindow"}));
  EXPECT_EQ(at, window);  // the same element, as CFEqual tells
  // Equal elements must hash alike, or the unordered set in the next test would count one element
  // twice.
  EXPECT_EQ(std::hash<AxElement>()(at), std::hash<AxElement>()(window));
  EXPECT_EQ(url, "https://docs.example/a");
  int error = 0;
  read(at, "AXURL", &error);
  EXPECT_EQ(error, kAxErrorAttributeUnsupported);  // a window has no address of its own
  read(AxElement{}, "AXRole", &error);
  EXPECT_EQ(error, kAxErrorInvalidUIElement);
  EXPECT_EQ(ax_pid(focus), pid_);
}

TEST_F(DesktopAccessibility, TheSearchFindsEveryPageWithItsSizeAndAddress) {
  AxElement window = read(ax_application(pid_), "AXFocusedWindow").element;
  auto children = read(window, "AXChildren");
  ASSERT_EQ(children.kind, AxValue::Kind::Elements);
  // The error code is part of the comparison, so a page with no address (no value) differs from
  // one whose address was read as empty text.
  struct Page {
    std::string role;
    int url_error;
    std::string url;
    double width, height;
    bool operator==(const Page&) const = default;
  };
  std::vector<Page> pages;
  for (AxElement child : children.elements) {
    int url_error = 0;
    auto url = read(child, "AXURL", &url_error);
    auto size = read(child, "AXSize");
    pages.push_back({read(child, "AXRole").text, url_error, url.text, size.width, size.height});
  }
  EXPECT_EQ(pages, (std::vector<Page>{{"AXWebArea", kAxSuccess, "https://docs.example/a", 1200, 800},
                                      {"AXWebArea", kAxSuccess, "https://ads.example/b", 300, 250},
                                      {"AXWebArea", kAxErrorNoValue, "", 1600, 900}}));
  EXPECT_EQ(read(children.elements[0], "AXURL").kind, AxValue::Kind::Url);

  // Identities are stable from read to read; the pages' children hold the focus in the first.
  std::unordered_set<AxElement> seen(children.elements.begin(), children.elements.end());
  // A second read adds the same three elements, so the set stays at 3; identities made anew on
  // each read would bring it to 6.
  for (AxElement child : read(window, "AXChildren").elements) seen.insert(child);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(read(children.elements[0], "AXChildren").elements.size(), 1u);
  EXPECT_TRUE(read(children.elements[1], "AXChildren").elements.empty());

  // A page that navigates keeps its identity and shows its new address; the title follows retitling.
  navigate_window(window_, "https://docs.example/c");
  set_window_title(window_, "Other tab");
  EXPECT_EQ(read(children.elements[0], "AXURL").text, "https://docs.example/c");
  EXPECT_EQ(window_info(window_)->url, "https://docs.example/c");
  EXPECT_EQ(read(window, "AXTitle").text, "Other tab");
}

TEST_F(DesktopAccessibility, TheTextViewCaretAndAFocusWithoutOne) {
  select_window_text(window_, {1, 3});
  AxElement focus = read(ax_application(pid_), "AXFocusedUIElement").element;
  EXPECT_EQ(read(focus, "AXValue").text, "hello");
  auto range = read(focus, "AXSelectedTextRange");
  EXPECT_EQ(range.range, (TextRange{1, 3}));
  AxValue bounds;
  // The range is a start and a length: {1, 3} covers "ell", so the box starts 1 * 8 = 8 points
  // into the frame and is 3 * 8 = 24 wide.
  ASSERT_EQ(ax_copy_parameterized_attribute(focus, "AXBoundsForRange", {1, 3}, 0.05, &bounds), kAxSuccess);
  Rect frame = window_info(window_)->frame;
  EXPECT_EQ(bounds.rect, (Rect{frame.x + 8, frame.y, 24, 16}));  // 8 points a unit, 16 a line

  // Without a caret the focus moves to a different element, a group that has no selection
  // attribute, and the element held from before becomes invalid.
  set_window_caret(window_, false);
  AxElement group = read(ax_application(pid_), "AXFocusedUIElement").element;
  EXPECT_NE(group, focus);
  EXPECT_EQ(read(group, "AXRole").text, "AXGroup");
  int error = 0;
  read(group, "AXSelectedTextRange", &error);
  EXPECT_EQ(error, kAxErrorAttributeUnsupported);
  read(focus, "AXRole", &error);
  EXPECT_EQ(error, kAxErrorInvalidUIElement);  // the text view lost the focus element's place
  // The higher-level lookup must agree with the raw reads: it still finds an element and its role,
  // but reports no selection until the caret is back.
  auto element = focused_element(50);
  ASSERT_TRUE(element);
  EXPECT_FALSE(element->has_selection);
  EXPECT_EQ(element->role, "AXGroup");
  set_window_caret(window_, true);
  EXPECT_TRUE(focused_element(50)->has_selection);
}

// With answers taking 30 ms, a 10 ms limit gives up after at least 10 ms, while a 50 ms limit
// succeeds after at least 30.
TEST_F(DesktopAccessibility, ASlowApplicationAnswersWithinTheTimeOutOrNotAtAll) {
  set_app_response_ms(pid_, 30);
  struct Case {
    double timeout_s;
    int error;
    int least_ms;
  };
  const Case cases[] = {{0.01, kAxErrorCannotComplete, 10}, {0.05, kAxSuccess, 30}};
  for (const auto& c : cases) {
    AxValue v;
    // The steady clock keeps clock adjustments out of the measurement. Only the shortest wait is
    // checked, since a busy machine can lengthen it.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ax_copy_attribute(ax_application(pid_), "AXTitle", c.timeout_s, &v), c.error);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, c.least_ms);  // the caller waits as long as the service would
  }
  // The delay is set per process, so it is cleared before the plain read that follows.
  set_app_response_ms(pid_, 0);
  int error = 0;
  EXPECT_EQ(read(ax_application(pid_), "AXTitle", &error).text, "Google Chrome");
  // A process id with no application behind it still yields an element; the error comes only when
  // that element is read.
  read(ax_application(987654), "AXTitle", &error);
  EXPECT_EQ(error, kAxErrorInvalidUIElement);
}

}  // namespace
