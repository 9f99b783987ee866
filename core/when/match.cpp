/*
 * Tests a parsed condition against a subject, with one rule for each kind: applications by
 * identity, sites by host and path, titles by glob. A subject without a URL or title fails the
 * conditions that need it. Page addresses go through normalize_site before they are compared with
 * the condition's host and path.
 */
#include <string>
#include <vector>

#include "core/text/utf8.h"
#include "core/when/when.h"

namespace when {

namespace {

// Decoding to code points lets "?" stand for one character instead of one byte.
std::u32string lower_scalars(std::string_view text) {
  std::string lower = utf8::to_lower(text);
  std::u32string out;
  for (std::size_t pos = 0; pos < lower.size();) out.push_back(utf8::next(lower, pos));
  return out;
}

// Whole-title glob with "*" and "?". A "*" is taken as the wildcard first, so a pattern "*"
// matches a title that itself begins with "*".
bool glob_matches(std::u32string_view pattern, std::u32string_view title) {
  std::size_t p = 0, t = 0;
  // star is the last "*" seen and resume the title position up to which it has swallowed text. On
  // a mismatch it swallows one more character and matching restarts after it: "a*c" on "abcc"
  // first takes the "c" at index 2, finds title left over, then retries from index 3 and succeeds.
  std::size_t star = std::u32string_view::npos, resume = 0;
  while (t < title.size()) {
    if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == title[t])) {
      ++p;
      ++t;
    } else if (star != std::u32string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

bool site_matches(const When& w, const std::optional<std::string>& url) {
  if (!url) return false;
  SiteParts page = normalize_site(*url);
  // Subdomains count, but only at a dot: "example.com" accepts "mail.example.com" and not
  // "notexample.com". The size test keeps the index from wrapping below zero.
  bool host_ok = page.host == w.host ||
                 (page.host.size() > w.host.size() && page.host.ends_with(w.host) &&
                  page.host[page.host.size() - w.host.size() - 1] == '.');
  if (!host_ok) return false;
  if (w.path.empty()) return true;
  if (!page.path.starts_with(w.path)) return false;
  // The prefix must end at a segment boundary: "/docs" accepts "/docs/a" but not "/docs2".
  return page.path.size() == w.path.size() || page.path[w.path.size()] == '/';
}

}  // namespace

bool matches(const When& condition, const subject::Subject& subject) {
  switch (condition.kind) {
    case When::Kind::App:
      return app_matches(condition.pattern, subject.app);
    case When::Kind::Site:
      return site_matches(condition, subject.url);
    case When::Kind::Title:
      return subject.title && glob_matches(lower_scalars(condition.pattern), lower_scalars(*subject.title));
  }
  return false;
}

bool app_matches(std::string_view pattern, std::string_view identities) {
  std::string p = utf8::ascii_lower(pattern);
  std::size_t start = 0;
  while (true) {
    std::size_t bar = identities.find('|', start);
    std::string n = utf8::ascii_lower(identities.substr(start, bar == std::string_view::npos ? bar : bar - start));
    // Removed before the last segment is taken, or "code.exe" would yield "exe" instead of "code".
    if (n.size() >= 4 && n.ends_with(".exe")) n.resize(n.size() - 4);
    std::size_t dot = n.rfind('.');
    std::string_view last = dot == std::string::npos ? std::string_view(n) : std::string_view(n).substr(dot + 1);
    if (n == p || last.find(p) != std::string_view::npos) return true;
    if (bar == std::string_view::npos) return false;
    start = bar + 1;
  }
}

}  // namespace when
