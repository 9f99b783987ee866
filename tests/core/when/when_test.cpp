/*
 * Checks the three stages of a `when` condition: parsing what the user wrote, normalizing site
 * addresses, and matching against the subject in front. Parse results are flattened into one
 * string by `show`, errors included, so success and failure share a single expected column. The
 * matching table builds its conditions with when::parse, so a change in classification can surface
 * there too.
 */
#include "core/when/when.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using when::WhenItem;
using when::WhenSpec;

WhenItem text_item(std::string s) {
  WhenItem item;
  item.kind = WhenItem::Kind::Text;
  item.text = std::move(s);
  return item;
}

WhenItem map_item(std::map<std::string, std::string> m) {
  WhenItem item;
  item.kind = WhenItem::Kind::Map;
  item.map = std::move(m);
  return item;
}

// The kind and the number of items are set together: One goes with exactly one item, while a List
// may hold several or none.
WhenSpec one(WhenItem item) { return {WhenSpec::Kind::One, {std::move(item)}}; }
WhenSpec list(std::vector<WhenItem> items) { return {WhenSpec::Kind::List, std::move(items)}; }

// Conditions written as "app:PATTERN", "site:HOST PATH", "title:PATTERN", joined by ", ".
std::string show(const qm::Result<std::vector<when::When>>& r) {
  // An error becomes ordinary text. A site prints host, space and path, so an empty path leaves a
  // trailing space, as in "site:github.com ".
  if (!r) return "error: " + r.error();
  std::string out;
  for (const auto& w : *r) {
    if (!out.empty()) out += ", ";
    switch (w.kind) {
      case when::When::Kind::App: out += "app:" + w.pattern; break;
      case when::When::Kind::Site: out += "site:" + w.host + " " + w.path; break;
      case when::When::Kind::Title: out += "title:" + w.pattern; break;
    }
  }
  return out;
}

TEST(When, ParsesShorthandKeysAndMappings) {
  struct Case { WhenSpec spec; std::string expected; };
  // Text without a key is sorted by its shape. A dotted name such as "docs.example.com" is a site,
  // but "com.apple.Safari" stays an application, and a space or a missing dot also makes it one,
  // as "Notes 2.0" and "localhost:8080" show. `url` is an alias, so its errors speak of `site:`.
  // An empty value is reported before an unknown key, which is why {foo: ""} says "is empty". An
  // empty list is no error and yields no conditions.
  const Case cases[] = {
      // Shorthand classification.
      {one(text_item("Safari")), "app:Safari"},
      {one(text_item("com.apple.Safari")), "app:com.apple.Safari"},
      {one(text_item("docs.example.com")), "site:docs.example.com "},
      {one(text_item("example.com/docs/")), "site:example.com /docs"},
      {one(text_item("Notes 2.0")), "app:Notes 2.0"},
      {one(text_item("My.Great.App")), "site:my.great.app "},
      {one(text_item("My Great.App.x")), "app:My Great.App.x"},
      {one(text_item("localhost:8080")), "app:localhost:8080"},
      {one(text_item("example.com:8080")), "site:example.com "},
      {one(text_item("  Safari \t")), "app:Safari"},
      // Keys inside the text.
      {one(text_item("Title: *Report*")), "title:*Report*"},
      {one(text_item("app: Mail")), "app:Mail"},
      {one(text_item("site: www.Example.com/A/")), "site:example.com /A"},
      {one(text_item("url:github.com")), "site:github.com "},
      {one(text_item("HTTPS://Example.com/x?q=1")), "site:example.com /x"},
      {one(text_item("URL:")), "error: when: `site:` is empty"},
      {one(text_item("title:   ")), "error: when: `title:` is empty"},
      {one(text_item("   ")), "error: when: is empty"},
      {one(text_item("site: /")), "error: when: site `/` has no domain"},
      // Mappings: one condition per entry, in key order; keys lower-cased.
      {one(map_item({{"title", "x"}, {"app", "Safari"}})), "app:Safari, title:x"},
      {one(map_item({{"App", "Mail"}})), "app:Mail"},
      {one(map_item({{"url", "example.com"}})), "site:example.com "},
      {one(map_item({{"foo", "x"}})), "error: when: unknown key `foo` (use app, site or title)"},
      {one(map_item({{"app", "  "}})), "error: when: `app:` is empty"},
      {one(map_item({{"foo", ""}})), "error: when: `foo:` is empty"},
      // Lists flatten in order; the first failure ends the parse.
      {list({text_item("Safari"), map_item({{"title", "x"}})}), "app:Safari, title:x"},
      {list({}), ""},
      {list({text_item("Mail"), text_item(""), map_item({{"foo", "x"}})}), "error: when: is empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(when::parse(c.spec)), c.expected) << c.expected;
}

TEST(When, NormalizesSites) {
  struct Case { std::string in, host, path; };
  const Case cases[] = {
      {" HTTPS://user:pw@WWW.Example.COM:8443/Docs/Guide/?q=1#top ", "example.com", "/Docs/Guide"},
      {"example.com", "example.com", ""},
      {"ftp://www.www.a.org", "www.a.org", ""},
      {"a.org?x=/y", "a.org", ""},
      {"a.org//", "a.org", ""},
      {"/", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    auto site = when::normalize_site(c.in);
    EXPECT_EQ(site.host, c.host) << c.in;
    EXPECT_EQ(site.path, c.path) << c.in;
  }
}

TEST(When, MatchesSubjects) {
  // Takes the first condition without checking the result, so use it only with text that parses.
  auto cond = [](std::string text) { return (*when::parse(one(text_item(std::move(text)))))[0]; };
  // A subject is application, address and title in that order; std::nullopt means that the part is
  // unknown, which differs from an empty title.
  auto app = [](std::string a) { return subject::Subject{std::move(a), std::nullopt, std::nullopt}; };
  auto page = [](std::string url) { return subject::Subject{"com.apple.Safari", std::move(url), std::nullopt}; };
  auto window = [](std::optional<std::string> title) {
    return subject::Subject{"com.apple.TextEdit", std::nullopt, std::move(title)};
  };
  struct Case { when::When condition; subject::Subject subject; bool expected; };
  // "apple" fails because a partial match looks only at the last segment, "Safari". A "|"
  // separates alternative identities, and either may match. A subdomain needs a dot before the
  // host, so "badexample.com" is no match for "example.com". A "?" stands for exactly one
  // character, and without wildcards the title must match as a whole. Without an address a site
  // condition fails, even if the title happens to contain the host.
  const Case cases[] = {
      // Applications: whole identity, last segment, substring of the last segment.
      {cond("safari"), app("com.apple.Safari"), true},
      {cond("Saf"), app("com.apple.Safari"), true},
      {cond("app:com.apple.safari"), app("com.apple.Safari"), true},
      {cond("apple"), app("com.apple.Safari"), false},
      {cond("foo"), app("Foo.exe|com.example.Bar"), true},
      {cond("bar"), app("Foo.exe|com.example.Bar"), true},
      {cond("mail"), app(""), false},
      // Sites: host, www form, subdomains; paths at "/" boundaries, case-sensitive.
      {cond("site:example.com"), page("https://example.com/a"), true},
      {cond("site:example.com"), page("https://www.example.com"), true},
      {cond("site:example.com"), page("https://docs.example.com/x"), true},
      {cond("site:example.com"), page("https://badexample.com"), false},
      {cond("example.com/docs"), page("https://example.com/docs"), true},
      {cond("example.com/docs"), page("https://example.com/docs/a?x#y"), true},
      {cond("example.com/docs"), page("https://example.com/docsx"), false},
      {cond("example.com/docs"), page("https://example.com/Docs"), false},
      {cond("site:example.com"), subject::Subject{"com.apple.Safari", std::nullopt, "example.com"}, false},
      // Titles: whole-title glob, letter case ignored.
      {cond("title:*report*"), window("My REPORT notes"), true},
      {cond("title:a?c"), window("abc"), true},
      {cond("title:a?c"), window("ac"), false},
      {cond("title:report"), window("RePort"), true},
      {cond("title:report"), window("report 2"), false},
      {cond("title:*"), window(""), true},
      {cond("title:*report*"), window(std::nullopt), false},
      {cond("title:\xc3\x89t\xc3\xa9"), window("\xc3\xa9T\xc3\x89"), true},
      // A "*" is a wildcard before it is a literal.
      {cond("title:*"), window("*x"), true},
      {cond("title:*report*"), window("*report* draft"), true},
      {cond("title:*x"), window("*x"), true},
      {cond("title:?x"), window("*x"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(when::matches(c.condition, c.subject), c.expected)
        << c.condition.pattern << c.condition.host << c.condition.path << " vs " << c.subject.app << " "
        << c.subject.url.value_or("-") << " " << c.subject.title.value_or("-");
}

TEST(When, AppMatchingEdges) {
  // An empty pattern is a substring of everything. Parsing refuses an empty `app:`, so this arises
  // from direct calls.
  EXPECT_TRUE(when::app_matches("", "anything"));
  EXPECT_TRUE(when::app_matches("", ""));
  EXPECT_FALSE(when::app_matches("a|b", "a|b"));  // the pattern is never split
  // The empty piece between the bars doesn't stop the search.
  EXPECT_TRUE(when::app_matches("x", "a||x"));
  // Dropping the ".exe" suffix leaves an empty name, which the empty pattern still matches.
  EXPECT_TRUE(when::app_matches("", ".exe"));
  // The suffix is removed in any letter case before the last segment is taken; otherwise that
  // segment would be "EXE".
  EXPECT_TRUE(when::app_matches("NOTEPAD", "C.NotePad.EXE"));
}

}  // namespace
