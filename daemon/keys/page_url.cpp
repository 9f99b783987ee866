/*
 * Recognises browsers and finds a page's address in the window's element tree by two routes, one
 * climbing from the focused element and one searching down from the window. choose_address
 * combines the two results, and a small cache lets a repeated question skip the tree. The
 * functions hold no state: the tree and the cache are handed in by the caller, who also does any
 * locking.
 */
#include "daemon/keys/page_url.h"

#include <array>
#include <deque>
#include <utility>

#include "core/text/utf8.h"

namespace keys {

namespace {

// Lowers the text but not the prefix, so a prefix has to be given in lower case.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::uint64_t nanos(worker::Instant t) { return t.secs * 1000000000ull + t.nanos; }

}  // namespace

bool is_browser(std::string_view id) {
  static constexpr std::array<std::string_view, 4> PREFIXES{"com.apple.safari", "com.google.chrome",
                                                           "com.microsoft.edgemac", "com.brave.browser"};
  for (auto prefix : PREFIXES)
    if (starts_with_ascii_nocase(id, prefix)) return true;
  // The length check makes this an exact match: the identifier has 26 characters, so a longer one
  // that starts the same is refused.
  return id.size() == 26 && starts_with_ascii_nocase(id, "company.thebrowser.browser");
}

std::optional<std::string> accept_address(std::string_view text) {
  std::string_view trimmed = utf8::trim_start(text);
  for (std::string_view scheme : {"http://", "https://", "file://"})
    if (starts_with_ascii_nocase(trimmed, scheme)) return std::string(trimmed);
  return std::nullopt;
}

std::optional<std::string> walk_to_window(PageTree& tree, std::uint64_t focused, std::uint64_t window) {
  std::optional<std::string> outermost;
  std::uint64_t element = focused;
  for (int seen = 0; seen < 60; ++seen) {
    auto role = tree.role(element);
    if (!role) return std::nullopt;
    if (*role == "AXWindow") {
      if (element != window) return std::nullopt;
      // The scheme is judged here, not on the way up: an outermost area at about:blank gives none
      // even if an inner one had an https address.
      return outermost ? accept_address(*outermost) : std::nullopt;
    }
    // Overwriting on the way up leaves the outermost area, so a frame inside a page yields to the
    // page.
    if (*role == "AXWebArea")
      if (auto url = tree.url(element); url && !url->empty()) outermost = std::move(url);
    auto up = tree.parent(element);
    if (!up) return std::nullopt;
    element = *up;
  }
  return std::nullopt;
}

std::optional<std::string> search_largest(PageTree& tree, std::uint64_t window) {
  std::deque<std::pair<std::uint64_t, int>> queue{{window, 0}};
  std::optional<std::string> best;
  // Starts below zero so that a page of zero size can still be chosen.
  double best_area = -1;
  for (int seen = 0; seen < 400 && !queue.empty() && !tree.expired(); ++seen) {
    auto [element, depth] = queue.front();
    queue.pop_front();
    auto role = tree.role(element);
    if (role && *role == "AXWebArea") {
      if (auto url = tree.url(element))
        if (auto accepted = accept_address(*url)) {
          double area = tree.area(element);
          if (area > best_area) {
            best_area = area;
            best = std::move(accepted);
          }
        }
      continue;
    }
    if (depth <= 9)
      for (auto child : tree.children(element)) queue.emplace_back(child, depth + 1);
  }
  return best;
}

std::optional<std::string> choose_address(const std::optional<std::string>& walk,
                                          const std::optional<std::string>& search, bool secret) {
  if (!secret) return walk ? walk : search;
  if (walk && search && *walk == *search) return walk;
  return std::nullopt;
}

std::string url_cache_key(int pid, std::uint64_t window_hash, const std::optional<std::string>& title) {
  return std::to_string(pid) + ":" + std::to_string(window_hash) + ":" + title.value_or("");
}

std::optional<std::optional<std::string>> cached_url(const UrlCache& cache, std::string_view key, worker::Instant now) {
  if (!cache.filled || cache.key != key) return std::nullopt;
  // A time before taken_at is a miss, tested first because the unsigned difference would wrap; an
  // age of exactly two seconds is stale.
  if (nanos(now) < nanos(cache.taken_at) || nanos(now) - nanos(cache.taken_at) >= 2000000000ull) return std::nullopt;
  return cache.url;
}

}  // namespace keys
