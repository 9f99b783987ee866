// Finding the page a browser window shows, for site conditions: which applications are browsers,
// which addresses count, how two independent findings are combined for a chord that can produce a
// secret, and the short-lived cache of the last address found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "daemon/worker/msg.h"

namespace keys {

// Safari (Technology Preview included), Chrome, Arc, Edge and Brave, by bundle identifier.
bool is_browser(std::string_view bundle_id);

// Leading white space removed; the text must begin, in any letter case, with "http://",
// "https://" or "file://"; the trimmed text keeps its own case.
std::optional<std::string> accept_address(std::string_view text);

// A chord that cannot produce a secret takes the focused web area's address (the walk), else the
// largest one's (the search). One that can needs both, equal byte for byte.
std::optional<std::string> choose_address(const std::optional<std::string>& walk,
                                          const std::optional<std::string>& search, bool secret);

// "{pid}:{window hash}:{title}".
std::string url_cache_key(int pid, std::uint64_t window_hash, const std::optional<std::string>& title);

// The last address found, absent ones included; fresh for two seconds.
struct UrlCache {
  std::string key;
  worker::Instant taken_at;
  std::optional<std::string> url;
  bool filled = false;
};

// The cached address when the key matches and it was taken less than two seconds before `now`.
// An absent address found earlier is a hit too (the outer optional), served as none (the inner).
std::optional<std::optional<std::string>> cached_url(const UrlCache& cache, std::string_view key, worker::Instant now);

}  // namespace keys
