// The status item in the menu bar: an icon, a tooltip and a menu of items with ids. A click on an
// item runs the menu's handler with the item's id on the main queue.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

struct MenuItem {
  std::string id;          // empty for separators
  std::string label;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  std::vector<MenuItem> submenu;
  bool operator==(const MenuItem&) const = default;
};

// The status item's icon as a bitmap: rows top to bottom, 4 bytes (R, G, B, A) a pixel. A template
// image is tinted by the menu bar; another keeps its colours.
struct StatusImage {
  int width = 0;
  int height = 0;
  std::string rgba;
  bool is_template = false;
  bool operator==(const StatusImage&) const = default;
};

struct StatusItemView {
  bool exists = false;
  std::string icon;     // the icon's name, e.g. "template" or "warning"
  std::string tooltip;
  std::vector<MenuItem> menu;
  StatusImage image;    // empty until an image is set
};

// Main thread only, like the menu bar itself.
void status_item_create();
// Takes the status item out of the menu bar, with its menu and handler (its process ended).
void status_item_remove();
void status_item_set_icon(const std::string& icon);
// Sets the icon's bitmap; false (nothing changes) when the bytes are not width × height × 4 or the
// size is not between 1 and 1024 pixels a side.
bool status_item_set_image(StatusImage image);
void status_item_set_tooltip(const std::string& tooltip);
void status_item_set_menu(std::vector<MenuItem> menu);
// The menu, the icon's bitmap and the icon's name changed as one (one message to a broker), so
// nobody looking at the menu bar sees the menu of one state under the icon of another. False
// (nothing changes) when the image would be refused by status_item_set_image.
bool status_item_set_state(std::vector<MenuItem> menu, StatusImage image, const std::string& icon);
// Changes one item (found at any depth); false when no item has the id.
bool status_item_update(const std::string& id, const std::function<void(MenuItem&)>& change);
void status_item_on_click(std::function<void(const std::string& id)> handler);

// Any thread: what the menu bar shows now.
StatusItemView status_item_view();
// Any thread: clicks the item with this id as a person would (disabled items and separators do
// nothing); gives false when no enabled item has the id. The click handler runs on the main queue,
// or with `at_once` on this thread before it returns: the broker's handler only hands the click to
// the item's owner, and a click handed over later than its answer could reach the owner after
// requests that came after it (a dialog's answer), as no click on a real menu bar does.
bool click_menu_item(const std::string& id, bool at_once = false);

}  // namespace desktop
