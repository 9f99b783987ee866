#include "daemon/keys/page_url.h"

#include <gtest/gtest.h>

namespace {

using namespace keys;
using Url = std::optional<std::string>;

TEST(PageUrl, Browsers) {
  struct Case {
    const char* id;
    bool browser;
  };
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
  EXPECT_EQ(url_cache_key(42, 7, "Docs"), "42:7:Docs");
  EXPECT_EQ(url_cache_key(42, 0, std::nullopt), "42:0:");
  UrlCache cache{"42:7:Docs", {100, 0}, "https://a", true};
  UrlCache absent{"42:7:Docs", {100, 0}, std::nullopt, true};
  EXPECT_EQ(cached_url(cache, "42:7:Docs", {101, 999999999}), std::optional<Url>("https://a"));
  EXPECT_EQ(cached_url(cache, "42:7:Docs", {102, 0}), std::nullopt);
  EXPECT_EQ(cached_url(cache, "42:7:Other", {100, 1}), std::nullopt);
  EXPECT_EQ(cached_url(absent, "42:7:Docs", {100, 1}), std::optional<Url>(Url()));
  EXPECT_EQ(cached_url(UrlCache{}, "", {0, 0}), std::nullopt);
}

}  // namespace
