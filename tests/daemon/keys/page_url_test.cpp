/*
 * Tests how the address of a browser page is found: telling browsers apart, accepting an address,
 * choosing between two results and caching the choice for a short time. walk_to_window climbs from
 * an element to the focused window, and search_largest goes down from the window. Both run on
 * FakeTree, a PageTree kept in a map, where a count of lookups takes the place of a clock. chain
 * builds straight trees that reach the depth limits exactly.
 */
#include "daemon/keys/page_url.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using namespace keys;
using Url = std::optional<std::string>;

TEST(PageUrl, Browsers) {
  struct Case {
    const char* id;
    bool browser;
  };
  // company.thebrowser.Browser.beta is refused although company.thebrowser.Browser is accepted, so
  // there a known beginning is not enough.
  const Case cases[] = {
      {"com.apple.Safari", true},          {"com.apple.SafariTechnologyPreview", true},
      {"com.google.Chrome", true},         {"com.google.Chrome.canary", true},
      {"company.thebrowser.Browser", true}, {"company.thebrowser.Browser.beta", false},
      {"com.microsoft.edgemac", true},     {"com.microsoft.edgemac.Dev", true},
      {"com.brave.Browser", true},         {"org.mozilla.firefox", false},
      {"com.apple.TextEdit", false},       {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(is_browser(c.id), c.browser);
  }
}

TEST(PageUrl, AcceptedAddresses) {
  struct Case {
    const char* text;
    Url url;
  };
  const Case cases[] = {
      {"https://example.com/a", "https://example.com/a"},
      {"  \tHTTPS://Example.com/Path", "HTTPS://Example.com/Path"},
      {"http://x", "http://x"},
      {"File:///Users/me/a.html", "File:///Users/me/a.html"},
      {"about:blank", std::nullopt},
      {"ftp://x", std::nullopt},
      {"", std::nullopt},
      {"https:/x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(accept_address(c.text), c.url);
  }
}

TEST(PageUrl, ChoosingBetweenWalkAndSearch) {
  struct Case {
    const char* name;
    Url walk, search;
    bool secret;
    Url url;
  };
  const Case cases[] = {
      {"walk wins", "https://a", "https://b", false, "https://a"},
      {"search when the walk found none", std::nullopt, "https://b", false, "https://b"},
      {"neither", std::nullopt, std::nullopt, false, std::nullopt},
      {"secret: both agree", "https://a", "https://a", true, "https://a"},
      {"secret: they differ", "https://a", "https://b", true, std::nullopt},
      {"secret: only one found", std::nullopt, "https://b", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_address(c.walk, c.search, c.secret), c.url);
  }
}

TEST(PageUrl, CacheHoldsForTwoSeconds) {
  // The parts are joined with colons. An absent third part is written as nothing, but its colon
  // stays.
  EXPECT_EQ(url_cache_key(42, 7, "Docs"), "42:7:Docs");
  EXPECT_EQ(url_cache_key(42, 0, std::nullopt), "42:0:");
  // The entry is stored at 100 s, so it still holds at 101.999999999 and is gone at exactly 102.0.
  UrlCache cache{"42:7:Docs", {100, 0}, "https://a", true};
  UrlCache absent{"42:7:Docs", {100, 0}, std::nullopt, true};
  EXPECT_EQ(cached_url(cache, "42:7:Docs", {101, 999999999}), std::optional<Url>("https://a"));
  EXPECT_EQ(cached_url(cache, "42:7:Docs", {102, 0}), std::nullopt);
  EXPECT_EQ(cached_url(cache, "42:7:Other", {100, 1}), std::nullopt);
  // The result is an optional within an optional. An empty outer one means that the cache can't
  // answer; an empty inner one is an answer, namely that no address was found.
  EXPECT_EQ(cached_url(absent, "42:7:Docs", {100, 1}), std::optional<Url>(Url()));
  // A cache that was never filled has to miss even for an empty key at time zero.
  EXPECT_EQ(cached_url(UrlCache{}, "", {0, 0}), std::nullopt);
}

}  // namespace

namespace {

using namespace keys;

// A tree written out as rows: id, role, parent, url, area.
struct FakeTree : PageTree {
  // Nodes link upwards only. A parent of 0 means none, which parent() turns into nullopt.
  struct Node {
    std::string role;
    std::uint64_t parent = 0;
    std::optional<std::string> url;
    double area = 0;
  };
  // The map is sorted by id, so children() lists siblings in ascending id order, whatever the
  // order of the add calls. The tests for equal areas and for the element limit depend on this.
  std::map<std::uint64_t, Node> nodes;
  int reads = 0;
  int expire_after = 1 << 30;  // reads before the deadline passes
  void add(std::uint64_t id, std::string role, std::uint64_t parent, std::optional<std::string> url = {},
           double area = 0) {
    nodes[id] = {std::move(role), parent, std::move(url), area};
  }
  // Counts a read even for an unknown id, and returns null for it; the callers turn null into an
  // empty answer. children() scans the map itself and adds no read.
  const Node* find(std::uint64_t id) {
    ++reads;
    auto it = nodes.find(id);
    return it == nodes.end() ? nullptr : &it->second;
  }
  std::optional<std::string> role(std::uint64_t e) override {
    auto* n = find(e);
    return n ? std::optional<std::string>(n->role) : std::nullopt;
  }
  std::optional<std::string> url(std::uint64_t e) override {
    auto* n = find(e);
    return n ? n->url : std::nullopt;
  }
  std::optional<std::uint64_t> parent(std::uint64_t e) override {
    auto* n = find(e);
    return n && n->parent ? std::optional<std::uint64_t>(n->parent) : std::nullopt;
  }
  std::vector<std::uint64_t> children(std::uint64_t e) override {
    std::vector<std::uint64_t> out;
    for (const auto& [id, n] : nodes)
      if (n.parent == e) out.push_back(id);
    return out;
  }
  double area(std::uint64_t e) override {
    auto* n = find(e);
    return n ? n->area : 0;
  }
  bool expired() override { return reads >= expire_after; }
};

// Window 1 in application 100 and a page `depth` levels below it, groups in between.
FakeTree chain(int depth) {
  FakeTree t;
  t.add(100, "AXApplication", 0);
  t.add(1, "AXWindow", 100);
  std::uint64_t parent = 1;
  // Adds depth - 1 groups, each the parent of the next. chain(10) makes 1001 to 1009 and hangs the
  // page from 1009; chain(1) hangs it straight from the window.
  for (int d = 1; d < depth; ++d) {
    t.add(1000 + d, "AXGroup", parent);
    parent = 1000 + d;
  }
  t.add(9999, "AXWebArea", parent, "https://deep.example/", 10);
  return t;
}

// The third argument is the window that must be reached: an address met on the way is dropped if
// the climb ends anywhere else.
TEST(PageWalk, UpToTheFocusedWindow) {
  {
    SCOPED_TRACE("nested pages: the outermost with an address");
    FakeTree t;
    t.add(1, "AXWindow", 100);
    t.add(2, "AXWebArea", 1, "https://outer.example/");
    t.add(3, "AXWebArea", 2, "https://inner.example/");
    t.add(4, "AXTextArea", 3);
    EXPECT_EQ(walk_to_window(t, 4, 1), "https://outer.example/");
  }
  {
    SCOPED_TRACE("the outermost has no address: the inner one");
    FakeTree t;
    t.add(1, "AXWindow", 100);
    t.add(2, "AXWebArea", 1);
    t.add(3, "AXWebArea", 2, "https://inner.example/");
    EXPECT_EQ(walk_to_window(t, 3, 1), "https://inner.example/");
  }
  {
    SCOPED_TRACE("another window at the top");
    FakeTree t;
    t.add(1, "AXWindow", 100);
    t.add(5, "AXWindow", 100);
    t.add(2, "AXWebArea", 5, "https://other.example/");
    EXPECT_EQ(walk_to_window(t, 2, 1), std::nullopt);
  }
  {
    SCOPED_TRACE("an unreadable parent");
    FakeTree t;
    t.add(2, "AXWebArea", 0, "https://a.example/");
    EXPECT_EQ(walk_to_window(t, 2, 1), std::nullopt);
  }
  {
    SCOPED_TRACE("an address that is not accepted");
    FakeTree t;
    t.add(1, "AXWindow", 100);
    t.add(2, "AXWebArea", 1, "about:blank");
    EXPECT_EQ(walk_to_window(t, 2, 1), std::nullopt);
  }
  // chain(59) is a window, 58 groups and a page, 60 elements in all, and the walk just reaches the
  // window. One more level and it stops short, so the address it met first is lost. make_unique
  // gives an lvalue that lives until the call is over.
  EXPECT_EQ(walk_to_window(*std::make_unique<FakeTree>(chain(59)), 9999, 1), "https://deep.example/");
  EXPECT_EQ(walk_to_window(*std::make_unique<FakeTree>(chain(60)), 9999, 1), std::nullopt);  // 61 elements
}

TEST(PageSearch, LargestPageWithinTheLimits) {
  {
    SCOPED_TRACE("largest wins, first among equals, a page's own children not searched");
    FakeTree t;
    t.add(1, "AXWindow", 100);
    t.add(2, "AXWebArea", 1, "https://small.example/", 10);
    t.add(3, "AXGroup", 1);
    t.add(4, "AXWebArea", 3, "https://big.example/", 500);
    // Ties with node 4 at 500. Node 4 comes first in id order, and an equal area does not replace
    // it.
    t.add(5, "AXWebArea", 3, "https://big-too.example/", 500);
    t.add(6, "AXWebArea", 2, "https://inside.example/", 9000);
    // Has the largest area of all and still loses, because ftp is not an accepted address.
    t.add(7, "AXWebArea", 1, "ftp://huge.example/", 99999);
    EXPECT_EQ(search_largest(t, 1), "https://big.example/");
  }
  EXPECT_EQ(search_largest(*std::make_unique<FakeTree>(chain(10)), 1), "https://deep.example/");  // depth 10
  EXPECT_EQ(search_largest(*std::make_unique<FakeTree>(chain(11)), 1), std::nullopt);             // depth 11
  {
    SCOPED_TRACE("at most 400 elements");
    FakeTree t;
    t.add(1, "AXWindow", 100);
    // The window and 398 groups make 399 elements, so page 5000 is the 400th. Pages 5001 and 5002
    // come after it in id order and are not considered, although their area is larger.
    for (std::uint64_t i = 0; i < 398; ++i) t.add(10 + i, "AXGroup", 1);
    t.add(5000, "AXWebArea", 1, "https://400th.example/", 1);
    EXPECT_EQ(search_largest(t, 1), "https://400th.example/");
    t.add(5001, "AXWebArea", 1, "https://401st.example/", 1000);
    t.add(5002, "AXWebArea", 1, "https://402nd.example/", 1000);
    EXPECT_EQ(search_largest(t, 1), "https://400th.example/");
  }
  {
    SCOPED_TRACE("never past the deadline");
    FakeTree t;
    t.add(1, "AXWindow", 100);
    t.add(2, "AXWebArea", 1, "https://a.example/", 10);
    // The first lookup brings reads to 1, which makes expired() true, so the page that would
    // otherwise win is not returned.
    t.expire_after = 1;
    EXPECT_EQ(search_largest(t, 1), std::nullopt);
  }
}

}  // namespace
