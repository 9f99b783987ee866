/*
 * Turns `when:` values into conditions, keeping item order and stopping at the first failure. Text
 * items are split at their first colon by parse_text, which hands texts without a known prefix to
 * parse_shorthand to be classified; mapping items skip both. Every route ends in parse_item, which
 * trims the value, refuses an empty one and fills in the condition. Sites are reduced by
 * normalize_site to a host and path.
 */
#include <fmt/format.h>

#include <array>
#include <string>

#include "core/text/utf8.h"
#include "core/when/when.h"

namespace when {

namespace {

// First labels that mark a dotted text as a reverse-domain identifier (com.apple.Safari).
constexpr std::array<std::string_view, 28> kTopLevelDomains = {
    "com", "org", "net", "io", "dev", "app", "co", "me", "ai", "edu", "gov", "de", "uk", "us",
    "fr",  "jp",  "ca",  "au", "nl",  "ch",  "se", "at", "be", "it", "es",  "in", "info", "is"};

bool is_top_level_domain(std::string_view label) {
  std::string lower = utf8::ascii_lower(label);
  for (std::string_view tld : kTopLevelDomains)
    if (lower == tld) return true;
  return false;
}

// Decides whether a bare text names an application or a site.
qm::Result<When> parse_shorthand(std::string_view s) {
  // A slash settles it before dots are counted, since it can only start a path here.
  if (s.find('/') != std::string_view::npos) return parse_item("site", s);
  std::size_t dots = 0;
  for (char c : s) dots += c == '.';
  bool has_space = s.find(' ') != std::string_view::npos;
  if (dots == 0) return parse_item("app", s);
  // With one dot, a space decides: "example.com" is a site, "My App.exe" an application.
  if (dots == 1) return parse_item(has_space ? "app" : "site", s);
  // With two or more dots the first label decides: "com.apple.Safari" is an application, while
  // "docs.example.com" goes on to the space test and becomes a site.
  if (is_top_level_domain(s.substr(0, s.find('.')))) return parse_item("app", s);
  return parse_item(has_space ? "app" : "site", s);
}

qm::Result<When> parse_text(std::string_view text) {
  std::string_view s = utf8::trim(text);
  std::size_t colon = s.find(':');
  if (colon == std::string_view::npos) {
    if (s.empty()) return qm::fail("when: is empty");
    return parse_shorthand(s);
  }
  std::string key = utf8::ascii_lower(utf8::trim(s.substr(0, colon)));
  std::string_view value = utf8::trim(s.substr(colon + 1));
  if (key == "app") return parse_item("app", value);
  if (key == "url" || key == "site") return parse_item("site", value);
  if (key == "title") return parse_item("title", value);
  // The colon found is the scheme's own, so the whole text is passed on, not just the part after
  // it.
  if (key == "http" || key == "https") return parse_item("site", s);
  // With an unknown prefix the colon is part of the text: "example.com:8080" has one dot and no
  // space, so it becomes a site, and normalize_site drops the port.
  return parse_shorthand(s);
}

}  // namespace

qm::Result<When> parse_item(std::string_view key, std::string_view value) {
  std::string_view v = utf8::trim(value);
  if (v.empty()) return qm::fail(fmt::format("when: `{}:` is empty", key));
  When w;
  if (key == "title") {
    w.kind = When::Kind::Title;
    w.pattern = std::string(v);
    return w;
  }
  if (key == "site" || key == "url") {
    SiteParts site = normalize_site(v);
    if (site.host.empty()) return qm::fail(fmt::format("when: site `{}` has no domain", v));
    w.kind = When::Kind::Site;
    w.host = std::move(site.host);
    w.path = std::move(site.path);
    return w;
  }
  if (key == "app") {
    w.kind = When::Kind::App;
    w.pattern = std::string(v);
    return w;
  }
  return qm::fail(fmt::format("when: unknown key `{}` (use app, site or title)", key));
}

qm::Result<std::vector<When>> parse(const WhenSpec& spec) {
  std::vector<When> out;
  out.reserve(spec.items.size());
  for (const WhenItem& item : spec.items) {
    if (item.kind == WhenItem::Kind::Text) {
      auto w = parse_text(item.text);
      if (!w) return qm::fail(w.error());
      out.push_back(std::move(*w));
      continue;
    }
    // The map is already in ascending byte order of the keys as written.
    for (const auto& [key, value] : item.map) {
      // Each pair becomes a condition of its own, so a mapping with two keys widens the match
      // instead of narrowing it.
      auto w = parse_item(utf8::ascii_lower(key), value);
      if (!w) return qm::fail(w.error());
      out.push_back(std::move(*w));
    }
  }
  return out;
}

SiteParts normalize_site(std::string_view text) {
  std::string_view s = utf8::trim(text);
  if (std::size_t scheme = s.find("://"); scheme != std::string_view::npos) s = s.substr(scheme + 3);
  std::size_t end = s.find_first_of("/?#");
  std::string_view authority = s.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? std::string_view() : s.substr(end);

  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  std::string host = utf8::ascii_lower(authority.substr(0, authority.find(':')));
  if (host.starts_with("www.")) host.erase(0, 4);

  // The query and fragment are cut before the final slashes, so "/docs/?a=1" becomes "/docs". A
  // lone "/" becomes empty, which as a condition covers the whole site.
  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  while (path.ends_with('/')) path.remove_suffix(1);
  return {std::move(host), std::string(path)};
}

}  // namespace when
