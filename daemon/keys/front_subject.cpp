// What a chord's conditions read of the front application, through the Accessibility faces of
// mac/front_app.h: the focused window's title and, in a browser, the page it shows (page_url.h).
#include <mutex>

#include "daemon/keys/page_url.h"
#include "daemon/mac/front_app.h"
#include "daemon/mac/inject.h"

namespace keys {
namespace {

using mac::app::ax_read_element;
using mac::app::ax_read_text;

struct UrlCacheSlot {
  std::mutex mutex;
  UrlCache cache;
};

UrlCacheSlot& url_cache() {
  static auto* slot = new UrlCacheSlot();
  return *slot;
}

class DesktopTree : public PageTree {
 public:
  explicit DesktopTree(::worker::Instant deadline) : deadline_(deadline) {}
  std::optional<std::string> role(std::uint64_t e) override { return ax_read_text(e, "AXRole", deadline_); }
  std::optional<std::string> url(std::uint64_t e) override { return ax_read_text(e, "AXURL", deadline_); }
  std::optional<std::uint64_t> parent(std::uint64_t e) override { return ax_read_element(e, "AXParent", deadline_); }
  std::vector<std::uint64_t> children(std::uint64_t e) override { return mac::app::ax_read_children(e, deadline_); }
  double area(std::uint64_t e) override { return mac::app::ax_read_area(e, deadline_); }
  bool expired() override { return !mac::app::ax_timeout_ms(deadline_, mac::inject::now_instant()); }

 private:
  ::worker::Instant deadline_;
};

// The page of a browser window: the window's document, else the address found by walking up from
// the focused element and, when that finds none or the chord can produce a secret, by searching
// the window for its largest page. Served from the cache for two seconds per window and title,
// except for a chord that can produce a secret.
std::optional<std::string> find_url(int pid, std::uint64_t app, std::optional<std::uint64_t> window,
                                    const std::optional<std::string>& title, bool secret, ::worker::Instant deadline) {
  std::string key = url_cache_key(pid, window ? mac::app::element_hash(*window) : 0, title);
  ::worker::Instant now = mac::inject::now_instant();
  auto& slot = url_cache();
  if (!secret) {
    std::lock_guard lock(slot.mutex);
    if (auto hit = cached_url(slot.cache, key, now)) return *hit;
  }
  std::optional<std::string> url;
  if (window) {
    if (auto document = ax_read_text(*window, "AXDocument", deadline); document && !document->empty()) {
      url = std::move(document);
    } else {
      DesktopTree tree(deadline);
      std::optional<std::string> walk;
      if (auto focused = ax_read_element(app, "AXFocusedUIElement", deadline))
        walk = walk_to_window(tree, *focused, *window);
      std::optional<std::string> search;
      if (!walk || secret) search = search_largest(tree, *window);
      url = choose_address(walk, search, secret);
    }
  }
  std::lock_guard lock(slot.mutex);
  slot.cache = UrlCache{key, now, url, true};
  return url;
}

}  // namespace
}  // namespace keys

namespace mac::app {

subject::Subject read_subject(bool want_title, bool want_url, bool secret, ::worker::Instant deadline) {
  subject::Subject s;
  s.app = front_bundle_id();
  if (!want_title && !want_url) return s;
  auto pid = frontmost_pid();
  if (!pid) return s;
  std::uint64_t app = ax_application(*pid);
  auto window = ax_read_element(app, "AXFocusedWindow", deadline);
  if (window)
    if (auto title = ax_read_text(*window, "AXTitle", deadline); title && !title->empty()) s.title = std::move(title);
  if (want_url && keys::is_browser(s.app)) s.url = keys::find_url(*pid, app, window, s.title, secret, deadline);
  return s;
}

}  // namespace mac::app
