/*
 * Holds the status item's icon, tooltip, menu and click handler, either in this process or at a
 * broker. Apart from status_item_remove, which works on the local state alone, each public
 * function asks for a broker client and, given one, sends its request there and leaves the local
 * tray untouched. Without a client, the functions share one Tray and take its mutex for each
 * access. A click looks up its item under that mutex, but the handler runs after the mutex is
 * released.
 */
#include "desktop/broker/client.h"
#include "desktop/status_item.h"

#include <mutex>

#include "desktop/run_loop.h"

namespace desktop {

namespace {

// The mutex guards both the view and the handler.
struct Tray {
  std::mutex mutex;
  StatusItemView view;
  std::function<void(const std::string&)> handler;
};

// Allocated once and never freed, so threads still running while the process exits can go on using
// it.
Tray& tray() {
  static auto* t = new Tray();
  return *t;
}

// Searches depth first, and the first match wins if an id occurs twice. The pointer leads into the
// given vector, so it holds only until that menu is changed or replaced.
MenuItem* find(std::vector<MenuItem>& items, const std::string& id) {
  for (auto& item : items) {
    if (!item.separator && item.id == id) return &item;
    if (auto* inner = find(item.submenu, id)) return inner;
  }
  return nullptr;
}

// The sides are checked before they are multiplied, so no negative value is converted and the
// product stays at or below 1024 × 1024 × 4 = 4194304. A 2×3 image needs exactly 24 bytes.
bool image_fits(const StatusImage& image) {
  return image.width >= 1 && image.height >= 1 && image.width <= 1024 && image.height <= 1024 &&
         image.rgba.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

// The pixels travel as base64 because raw bytes need not be valid text for a JSON string.
wire::Json image_json(const StatusImage& image) {
  return {{"width", image.width}, {"height", image.height}, {"rgba", wire::to_base64(image.rgba)},
          {"template", image.is_template}};
}

wire::Json menu_json(const std::vector<MenuItem>& menu) {
  wire::Json items = wire::Json::array();
  for (const auto& m : menu) items.push_back(wire::to_json(m));
  return items;
}

}  // namespace

void status_item_create() {
  if (auto* c = broker::client()) {
    c->call("si_create");
    return;
  }
  std::lock_guard lock(tray().mutex);
  tray().view.exists = true;
}

// Replacing the whole view also clears the icon, tooltip and image, so an item created later
// starts empty.
void status_item_remove() {
  std::lock_guard lock(tray().mutex);
  tray().view = StatusItemView{};
  tray().handler = nullptr;
}

void status_item_set_icon(const std::string& icon) {
  if (auto* c = broker::client()) {
    c->call("si_set_icon", {{"icon", icon}});
    return;
  }
  std::lock_guard lock(tray().mutex);
  tray().view.icon = icon;
}

bool status_item_set_image(StatusImage image) {
  if (!image_fits(image)) return false;
  if (auto* c = broker::client()) return broker::get<bool>(c->call("si_set_image", image_json(image)));
  std::lock_guard lock(tray().mutex);
  tray().view.image = std::move(image);
  return true;
}

void status_item_set_tooltip(const std::string& tooltip) {
  if (auto* c = broker::client()) {
    c->call("si_set_tooltip", {{"tooltip", tooltip}});
    return;
  }
  std::lock_guard lock(tray().mutex);
  tray().view.tooltip = tooltip;
}

void status_item_set_menu(std::vector<MenuItem> menu) {
  if (auto* c = broker::client()) {
    c->call("si_set_menu", {{"menu", menu_json(menu)}});
    return;
  }
  std::lock_guard lock(tray().mutex);
  tray().view.menu = std::move(menu);
}

// The image is checked before anything is stored or sent, so a refusal leaves the menu and icon
// name as they were too. Locally, one lock covers all three assignments.
bool status_item_set_state(std::vector<MenuItem> menu, StatusImage image, const std::string& icon) {
  if (!image_fits(image)) return false;
  if (auto* c = broker::client()) {
    return broker::get<bool>(c->call("si_set_state", {{"menu", menu_json(menu)}, {"image", image_json(image)}, {"icon", icon}}));
  }
  std::lock_guard lock(tray().mutex);
  tray().view.menu = std::move(menu);
  tray().view.image = std::move(image);
  tray().view.icon = icon;
  return true;
}

// With a broker, `change` works on a fetched copy and the whole menu is sent back. Locally it
// edits the stored item while the mutex is held, so it must not call other status item functions:
// the mutex is not recursive and the thread would block itself.
bool status_item_update(const std::string& id, const std::function<void(MenuItem&)>& change) {
  if (broker::client()) {
    auto view = status_item_view();
    MenuItem* item = find(view.menu, id);
    if (!item) return false;
    change(*item);
    status_item_set_menu(view.menu);
    return true;
  }
  std::lock_guard lock(tray().mutex);
  MenuItem* item = find(tray().view.menu, id);
  if (!item) return false;
  change(*item);
  return true;
}

void status_item_on_click(std::function<void(const std::string& id)> handler) {
  if (auto* c = broker::client()) {
    // The handler is set on the client before the request goes out, so it is in place for a click
    // that follows at once.
    c->on_menu_click(std::move(handler));
    c->call("si_on_click");
    return;
  }
  std::lock_guard lock(tray().mutex);
  tray().handler = std::move(handler);
}

StatusItemView status_item_view() {
  if (auto* c = broker::client()) {
    auto j = c->call("si_view");
    StatusItemView view;
    // A reply that is not an object reads as no status item.
    if (!j.is_object()) return view;
    try {
      view.exists = wire::field(j, "exists", false);
      view.icon = wire::field(j, "icon", "");
      view.tooltip = wire::field(j, "tooltip", "");
    } catch (const std::exception&) {
      return StatusItemView{};
    }
    if (j.contains("menu")) view.menu = broker::decode_list(j["menu"], wire::menu_item_from);
    if (j.contains("image") && j["image"].is_object()) {
      const auto& image = j["image"];
      // Decoded apart from the fields above: an exception here costs only the image, while one
      // there gives up the whole view.
      try {
        view.image = {wire::field(image, "width", 0), wire::field(image, "height", 0),
                      wire::from_base64(wire::field(image, "rgba", "")).value_or(""), wire::field(image, "template", false)};
      } catch (const std::exception&) {
        view.image = {};
      }
    }
    return view;
  }
  std::lock_guard lock(tray().mutex);
  return tray().view;
}

bool click_menu_item(const std::string& id, bool at_once) {
  if (auto* c = broker::client()) {
    return broker::get<bool>(c->call("si_click", {{"item", id}}));  // "id" is the request's own
  }
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(tray().mutex);
    MenuItem* item = find(tray().view.menu, id);
    // An item that has a submenu cannot be clicked itself, only the items inside it.
    if (!item || !item->enabled || !item->submenu.empty()) return false;
    // Copied so that it can be called without the mutex, which lets the handler use the status
    // item functions itself.
    handler = tray().handler;
  }
  if (handler && at_once) handler(id);
  else if (handler) post_main([handler, id] { handler(id); });
  // True means that the item could be clicked, even when no handler is set.
  return true;
}

}  // namespace desktop
