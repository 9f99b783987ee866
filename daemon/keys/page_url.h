// Finding the page a browser window shows, for site conditions: which applications are browsers,
// which addresses count, how two independent findings are combined for a chord that can produce a
// secret, and the short-lived cache of the last address found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/subject.h"
#include "daemon/msg/worker.h"

namespace keys {

// Safari (Technology Preview included), Chrome, Arc, Edge and Brave, by bundle identifier.
bool is_browser(std::string_view bundle_id);

// Leading white space removed; the text must begin, in any letter case, with "http://",
// "https://" or "file://"; the trimmed text keeps its own case.
std::optional<std::string> accept_address(std::string_view text);

// What the two findings read of the Accessibility tree, elements by identity (equal ids are the
// same element). Every read answers none when it fails or the firing's deadline has passed.
class PageTree {
 public:
  virtual ~PageTree() = default;
  virtual std::optional<std::string> role(std::uint64_t element) = 0;
  virtual std::optional<std::string> url(std::uint64_t element) = 0;  // AXURL as text
  virtual std::optional<std::uint64_t> parent(std::uint64_t element) = 0;
  virtual std::vector<std::uint64_t> children(std::uint64_t element) = 0;
  virtual double area(std::uint64_t element) = 0;  // width times height, negative sizes as zero
  virtual bool expired() = 0;                      // the deadline has passed
};

// The walk up from the focused element to the focused window (at most 60 elements): the
// outermost web area on the way that has an address, accepted; none when the walk does not end
// at exactly that window.
std::optional<std::string> walk_to_window(PageTree& tree, std::uint64_t focused, std::uint64_t window);

// The search down from the window, breadth first (at most 400 elements, children queued to depth
// 10, a web area's own children not searched): the accepted address of the largest web area, the
// first found among equals.
std::optional<std::string> search_largest(PageTree& tree, std::uint64_t window);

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

namespace mac::app {

// What a chord's conditions need of the front application: the title when `want_title`, the page
// address (known browsers only) when `want_url`. `secret` chords never take a cached address.
// Defined in keys/front_subject.cpp over the Accessibility faces of mac/front_app.h.
subject::Subject read_subject(bool want_title, bool want_url, bool secret, ::worker::Instant deadline);

}  // namespace mac::app
