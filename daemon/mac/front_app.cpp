#include "daemon/mac/front_app.h"

#include <algorithm>
#include <mutex>

#include "daemon/keys/page_url.h"
#include "daemon/mac/inject.h"
#include "desktop/accessibility.h"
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

// One Accessibility read under the firing's deadline: none when it fails or no time is left.
std::optional<desktop::AxValue> ax_read(desktop::AxElement element, const char* attribute, ::worker::Instant deadline) {
  if (element.id == 0) return std::nullopt;
  auto timeout = ax_timeout_ms(deadline, inject::now_instant());
  if (!timeout) return std::nullopt;
  desktop::AxValue value;
  if (desktop::ax_copy_attribute(element, attribute, *timeout / 1000.0, &value) != desktop::kAxSuccess) return std::nullopt;
  return value;
}

std::optional<std::string> ax_text(desktop::AxElement element, const char* attribute, ::worker::Instant deadline) {
  auto v = ax_read(element, attribute, deadline);
  if (!v || (v->kind != desktop::AxValue::Kind::Text && v->kind != desktop::AxValue::Kind::Url)) return std::nullopt;
  return v->text;
}

std::optional<desktop::AxElement> ax_element(desktop::AxElement element, const char* attribute, ::worker::Instant deadline) {
  auto v = ax_read(element, attribute, deadline);
  if (!v || v->kind != desktop::AxValue::Kind::Element || v->element.id == 0) return std::nullopt;
  return v->element;
}

class DesktopTree : public keys::PageTree {
 public:
  explicit DesktopTree(::worker::Instant deadline) : deadline_(deadline) {}
  std::optional<std::string> role(std::uint64_t e) override { return ax_text({e}, "AXRole", deadline_); }
  std::optional<std::string> url(std::uint64_t e) override { return ax_text({e}, "AXURL", deadline_); }
  std::optional<std::uint64_t> parent(std::uint64_t e) override {
    auto p = ax_element({e}, "AXParent", deadline_);
    return p ? std::optional<std::uint64_t>(p->id) : std::nullopt;
  }
  std::vector<std::uint64_t> children(std::uint64_t e) override {
    std::vector<std::uint64_t> out;
    if (auto v = ax_read({e}, "AXChildren", deadline_); v && v->kind == desktop::AxValue::Kind::Elements)
      for (auto child : v->elements) out.push_back(child.id);
    return out;
  }
  double area(std::uint64_t e) override {
    auto v = ax_read({e}, "AXSize", deadline_);
    if (!v || v->kind != desktop::AxValue::Kind::Size) return 0;
    return std::max(v->width, 0.0) * std::max(v->height, 0.0);
  }
  bool expired() override { return !ax_timeout_ms(deadline_, inject::now_instant()); }

 private:
  ::worker::Instant deadline_;
};

// The page of a browser window: the window's document, else the address found by walking up from
// the focused element and, when that finds none or the chord can produce a secret, by searching
// the window for its largest page. Served from the cache for two seconds per window and title,
// except for a chord that can produce a secret.
std::optional<std::string> find_url(int pid, desktop::AxElement app, std::optional<desktop::AxElement> window,
                                    const std::optional<std::string>& title, bool secret, ::worker::Instant deadline) {
  std::string key = keys::url_cache_key(pid, window ? std::hash<desktop::AxElement>()(*window) : 0, title);
  ::worker::Instant now = inject::now_instant();
  auto& slot = url_cache();
  if (!secret) {
    std::lock_guard lock(slot.mutex);
    if (auto hit = keys::cached_url(slot.cache, key, now)) return *hit;
  }
  std::optional<std::string> url;
  if (window) {
    if (auto document = ax_text(*window, "AXDocument", deadline); document && !document->empty()) {
      url = std::move(document);
    } else {
      DesktopTree tree(deadline);
      std::optional<std::string> walk;
      if (auto focused = ax_element(app, "AXFocusedUIElement", deadline))
        walk = keys::walk_to_window(tree, focused->id, window->id);
      std::optional<std::string> search;
      if (!walk || secret) search = keys::search_largest(tree, window->id);
      url = keys::choose_address(walk, search, secret);
    }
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
  auto window = ax_element(desktop::ax_application(pid), "AXFocusedWindow", deadline);
  if (!window) return std::nullopt;
  auto title = ax_text(*window, "AXTitle", deadline);
  if (!title || title->empty()) return std::nullopt;
  return title;
}

subject::Subject read_subject(bool want_title, bool want_url, bool secret, ::worker::Instant deadline) {
  subject::Subject s;
  s.app = front_bundle_id();
  if (!want_title && !want_url) return s;
  auto pid = frontmost_pid();
  if (!pid) return s;
  desktop::AxElement app = desktop::ax_application(*pid);
  auto window = ax_element(app, "AXFocusedWindow", deadline);
  if (window)
    if (auto title = ax_text(*window, "AXTitle", deadline); title && !title->empty()) s.title = std::move(title);
  if (want_url && keys::is_browser(s.app)) s.url = find_url(*pid, app, window, s.title, secret, deadline);
  return s;
}

}  // namespace mac::app
