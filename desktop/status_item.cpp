#include "desktop/status_item.h"

#include <mutex>

#include "desktop/run_loop.h"

namespace desktop {

namespace {

struct Tray {
  std::mutex mutex;
  StatusItemView view;
  std::function<void(const std::string&)> handler;
};

Tray& tray() {
  static auto* t = new Tray();
  return *t;
}

MenuItem* find(std::vector<MenuItem>& items, const std::string& id) {
  for (auto& item : items) {
    if (!item.separator && item.id == id) return &item;
    if (auto* inner = find(item.submenu, id)) return inner;
  }
  return nullptr;
}

}  // namespace

void status_item_create() {
  std::lock_guard lock(tray().mutex);
  tray().view.exists = true;
}

void status_item_set_icon(const std::string& icon) {
  std::lock_guard lock(tray().mutex);
  tray().view.icon = icon;
}

void status_item_set_tooltip(const std::string& tooltip) {
  std::lock_guard lock(tray().mutex);
  tray().view.tooltip = tooltip;
}

void status_item_set_menu(std::vector<MenuItem> menu) {
  std::lock_guard lock(tray().mutex);
  tray().view.menu = std::move(menu);
}

bool status_item_update(const std::string& id, const std::function<void(MenuItem&)>& change) {
  std::lock_guard lock(tray().mutex);
  MenuItem* item = find(tray().view.menu, id);
  if (!item) return false;
  change(*item);
  return true;
}

void status_item_on_click(std::function<void(const std::string& id)> handler) {
  std::lock_guard lock(tray().mutex);
  tray().handler = std::move(handler);
}

StatusItemView status_item_view() {
  std::lock_guard lock(tray().mutex);
  return tray().view;
}

bool click_menu_item(const std::string& id) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(tray().mutex);
    MenuItem* item = find(tray().view.menu, id);
    if (!item || !item->enabled || !item->submenu.empty()) return false;
    handler = tray().handler;
  }
  if (handler) post_main([handler, id] { handler(id); });
  return true;
}

}  // namespace desktop
