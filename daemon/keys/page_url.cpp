#include "daemon/keys/page_url.h"

#include <array>

#include "core/text/utf8.h"

namespace keys {

namespace {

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
  return id.size() == 26 && starts_with_ascii_nocase(id, "company.thebrowser.browser");
}

std::optional<std::string> accept_address(std::string_view text) {
  std::string_view trimmed = utf8::trim_start(text);
  for (std::string_view scheme : {"http://", "https://", "file://"})
    if (starts_with_ascii_nocase(trimmed, scheme)) return std::string(trimmed);
  return std::nullopt;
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
  if (nanos(now) < nanos(cache.taken_at) || nanos(now) - nanos(cache.taken_at) >= 2000000000ull) return std::nullopt;
  return cache.url;
}

}  // namespace keys
