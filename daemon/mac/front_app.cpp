#include "daemon/mac/front_app.h"

#include <mutex>

#include "daemon/keys/page_url.h"
#include "daemon/mac/inject.h"
#include "desktop/apps.h"
#include "desktop/system.h"

namespace mac::app {

namespace {

std::int64_t nanos(::worker::Instant t) { return static_cast<std::int64_t>(t.secs * 1000000000ull + t.nanos); }

struct UrlCacheSlot {
  std::mutex mutex;
  keys::UrlCache cache;
};

UrlCacheSlot& url_cache() {
  static auto* slot = new UrlCacheSlot();
  return *slot;
}

std::optional<desktop::WindowInfo> focused_window(int pid, ::worker::Instant deadline) {
  auto timeout = ax_timeout_ms(deadline, inject::now_instant());
  if (!timeout) return std::nullopt;
  return desktop::focused_window(pid, *timeout);
}

// The page of a browser window. The desktop shows one web area per window, so the walk up from
// the focused element and the search for the largest area find the same one.
std::optional<std::string> find_url(int pid, const std::optional<desktop::WindowInfo>& window,
                                    const std::optional<std::string>& title, bool secret) {
  std::string key = keys::url_cache_key(pid, window ? static_cast<std::uint64_t>(window->id) : 0, title);
  ::worker::Instant now = inject::now_instant();
  auto& slot = url_cache();
  if (!secret) {
    std::lock_guard lock(slot.mutex);
    if (auto hit = keys::cached_url(slot.cache, key, now)) return *hit;
  }
  std::optional<std::string> url;
  if (window && !window->document.empty()) {
    url = window->document;
  } else if (window) {
    auto walk = keys::accept_address(window->url);
    auto search = keys::accept_address(window->url);
    url = keys::choose_address(walk, search, secret);
  }
  std::lock_guard lock(slot.mutex);
  slot.cache = keys::UrlCache{key, now, url, true};
  return url;
}

}  // namespace

std::optional<int> frontmost_pid() {
  auto app = desktop::front_app();
  if (!app) return std::nullopt;
  return app->pid;
}

std::string front_bundle_id() {
  auto app = desktop::front_app();
  return app ? app->bundle_id : std::string();
}

void request_access() {
  if (!desktop::preflight(desktop::Permission::ListenEvent)) desktop::request(desktop::Permission::ListenEvent);
  if (!desktop::preflight(desktop::Permission::PostEvent)) desktop::request(desktop::Permission::PostEvent);
}

std::optional<int> ax_timeout_ms(::worker::Instant deadline, ::worker::Instant now) {
  std::int64_t left_ms = (nanos(deadline) - nanos(now)) / 1000000;
  if (left_ms <= 0) return std::nullopt;
  return static_cast<int>(left_ms < 50 ? left_ms : 50);
}

::worker::Instant deadline_in(int ms) {
  ::worker::Instant now = inject::now_instant();
  std::uint64_t total = now.secs * 1000000000ull + now.nanos + static_cast<std::uint64_t>(ms) * 1000000ull;
  return {total / 1000000000ull, static_cast<std::uint32_t>(total % 1000000000ull)};
}

std::optional<std::string> focused_window_title(int pid, ::worker::Instant deadline) {
  auto window = focused_window(pid, deadline);
  if (!window || window->title.empty()) return std::nullopt;
  return window->title;
}

subject::Subject read_subject(bool want_title, bool want_url, bool secret, ::worker::Instant deadline) {
  subject::Subject s;
  s.app = front_bundle_id();
  if (!want_title && !want_url) return s;
  auto pid = frontmost_pid();
  if (!pid) return s;
  auto window = focused_window(*pid, deadline);
  if (window && !window->title.empty()) s.title = window->title;
  if (want_url && keys::is_browser(s.app)) s.url = find_url(*pid, window, s.title, secret);
  return s;
}

}  // namespace mac::app
