/*
 * Holds the state behind an overlay panel: whether it shows, the paints made so far, and the
 * screen frames. Every function that touches this state first asks for a broker client and, if
 * there is one, forwards the request; otherwise it works on one process-wide Panel under its
 * mutex. Hiding and clearing are independent: hiding keeps the paints, and clearing them leaves
 * visibility as it was.
 */
#include "desktop/broker/client.h"
#include "desktop/overlay_panel.h"

#include <algorithm>
#include <mutex>

namespace desktop {

namespace {

struct Panel {
  std::mutex mutex;
  bool visible = false;
  std::vector<Paint> paints;
  std::vector<Rect> screens{Rect{0, 0, 1440, 900}};
};

// Allocated once and never freed, so the mutex outlives static destruction and a late caller can
// still lock it.
Panel& panel() {
  static auto* p = new Panel();
  return *p;
}

}  // namespace

void overlay_paint(Paint paint) {
  if (auto* c = broker::client()) {
    // Not waited for: the panel is the broker's, and what this process asks next comes after it.
    c->send("ov_paint", {{"paint", wire::to_json(paint)}});
    return;
  }
  std::lock_guard lock(panel().mutex);
  panel().visible = true;
  panel().paints.push_back(std::move(paint));
}

void overlay_hide() {
  if (auto* c = broker::client()) {
    c->send("ov_hide", wire::Json::object());
    return;
  }
  std::lock_guard lock(panel().mutex);
  panel().visible = false;
}

bool overlay_visible() {
  if (auto* c = broker::client()) {
    return broker::get<bool>(c->call("ov_visible"));
  }
  std::lock_guard lock(panel().mutex);
  return panel().visible;
}

std::vector<Paint> overlay_paints() {
  if (auto* c = broker::client()) {
    std::vector<Paint> out;
    for (auto& p : broker::decode_list(c->call("ov_paints"), wire::paint_from)) out.push_back(std::move(p));
    return out;
  }
  std::lock_guard lock(panel().mutex);
  return panel().paints;
}

void overlay_clear_paints() {
  if (auto* c = broker::client()) {
    c->call("ov_clear");
    return;
  }
  std::lock_guard lock(panel().mutex);
  panel().paints.clear();
}

std::vector<Rect> screens() {
  if (auto* c = broker::client()) {
    std::vector<Rect> out;
    for (auto& r : broker::decode_list(c->call("screens"), wire::rect_from)) out.push_back(r);
    return out;
  }
  std::lock_guard lock(panel().mutex);
  return panel().screens;
}

// Replaces the whole list. An empty one is accepted and leaves no main screen.
void set_screens(std::vector<Rect> frames) {
  if (auto* c = broker::client()) {
    wire::Json list = wire::Json::array();
    for (const auto& r : frames) list.push_back(wire::to_json(r));
    c->call("set_screens", {{"screens", list}});
    return;
  }
  std::lock_guard lock(panel().mutex);
  panel().screens = std::move(frames);
}

std::optional<Rect> main_screen_visible_frame() { return main_screen_visible_frame(screens()); }

std::optional<Rect> main_screen_visible_frame(const std::vector<Rect>& all) {
  if (all.empty()) return std::nullopt;
  Rect visible = all.front();
  // The origin is at the bottom left, so only the height shrinks: 900 becomes 876 and y stays put.
  // A screen shorter than the bar gives 0, not a negative height.
  visible.height = std::max(0.0, visible.height - 24);
  return visible;
}

}  // namespace desktop
