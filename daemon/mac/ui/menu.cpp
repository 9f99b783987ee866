// The status item and its menu on the desktop: the main thread's record of the menu's inputs, the
// jobs other threads post to change them, and the click handler. What the menu shows is computed
// by ui::refresh; this file only copies it onto the status item.
#include <functional>
#include <mutex>

#include "daemon/mac/inject.h"
#include "daemon/mac/ui.h"
#include "daemon/ui/menu.h"
#include "daemon/ui/menu_action.h"
#include "daemon/ui/timer.h"
#include "daemon/ui/tray_icon.h"
#include "desktop/run_loop.h"
#include "desktop/status_item.h"

namespace mac::ui {
namespace {

// The main thread's record of the menu. Filled once by install_ui and kept for the process.
struct Ui {
  std::optional<std::string> tap_error;
  state::MenuStatus config_state = std::size_t{0};
  std::optional<std::string> status_text;
  bool paused = false;
  std::vector<::ui::MenuNode> menu;
};

thread_local Ui* slot = nullptr;

// Set once before the menu is installed; read on the main thread.
std::function<void()>& open_doctor() {
  static auto* open = new std::function<void()>();
  return *open;
}

desktop::MenuItem to_desktop(const ::ui::MenuNode& node) {
  desktop::MenuItem item;
  item.id = node.id;
  item.label = node.label;
  item.enabled = node.enabled;
  item.checked = node.checked;
  item.separator = node.separator;
  for (const ::ui::MenuNode& inner : node.submenu) item.submenu.push_back(to_desktop(inner));
  return item;
}

// The menu and the icon that goes with it, handed over in one call: whoever looks at the menu bar
// sees both of one state, never the menu of one under the icon of another.
void show(const std::vector<::ui::MenuNode>& menu, bool warning) {
  std::vector<desktop::MenuItem> items;
  for (const ::ui::MenuNode& node : menu) items.push_back(to_desktop(node));
  desktop::status_item_set_state(std::move(items), {TRAY_ICON_SIZE, TRAY_ICON_SIZE, tray_icon(warning), !warning},
                                 warning ? "warning" : "template");
}

void refresh_menu(Ui& ui) {
  ::ui::MenuInputs inputs;
  daemon_links().menu_inputs(inputs);
  inputs.tap_error = ui.tap_error;
  inputs.status_text = ui.status_text;
  inputs.paused = ui.paused;
  inputs.config_state = ui.config_state;
  ::ui::refresh(ui.menu, inputs);
  show(ui.menu, ::ui::icon_warning(inputs));
}

// Posts a change of the record; a job that finds no record (before install_ui) does nothing.
void post_change(std::function<void(Ui&)> change) {
  desktop::post_main([change = std::move(change)] {
    if (!slot) return;
    change(*slot);
    refresh_menu(*slot);
  });
}

}  // namespace

void install_ui() {
  desktop::status_item_create();
  desktop::status_item_set_tooltip("quillmar");
  static std::once_flag handler;
  std::call_once(handler, [] { desktop::status_item_on_click([](const std::string& id) { on_menu_event(id); }); });

  auto* ui = new Ui();
  ui->config_state = daemon_links().chord_count();
  ui->menu = ::ui::built_menu();
  show(ui->menu, false);
  delete slot;
  slot = ui;
}

void set_tooltip(const std::string& text) {
  std::string tooltip = ::ui::tooltip(text);
  desktop::post_main([tooltip = std::move(tooltip)] {
    if (slot) desktop::status_item_set_tooltip(tooltip);
  });
}

void flash_status(const std::string& text) {
  post_change([text](Ui& ui) { ui.status_text = text; });
  // Each flash clears whatever status shows when its own 3 s are up.
  ::ui::after(std::chrono::seconds(3), [] { post_change([](Ui& ui) { ui.status_text.reset(); }); });
}

void refresh_async() {
  post_change([](Ui&) {});
}

void set_paused(bool paused) {
  post_change([paused](Ui& ui) { ui.paused = paused; });
}

void set_tap_error(std::optional<std::string> error) {
  post_change([error = std::move(error)](Ui& ui) { ui.tap_error = error; });
}

void rebuild_packs(std::vector<state::PackEntry> packs, state::MenuStatus status) {
  post_change([packs = std::move(packs), status = std::move(status)](Ui& ui) {
    ui.config_state = status;
    ::ui::set_packs(ui.menu, packs);
  });
}

void set_open_doctor(std::function<void()> open) { open_doctor() = std::move(open); }

void on_menu_event(const std::string& id) {
  // A click on the secrets item while the unlock dialog is asked for or showing belongs to it.
  if (id == "secrets" && unlock_dialog_pending()) return;
  auto click = ::ui::menu_click(id, daemon_links().vault_unlocked());
  if (auto* action = std::get_if<worker::msg::Ui>(&click)) {
    // The worker handles actions one at a time: a chord being typed would hold Pause and Quit
    // until its end, so they stop the typing now.
    auto kind = static_cast<worker::UiAction>(action->kind);
    if (kind == worker::UiAction::Pause || kind == worker::UiAction::Quit) mac::inject::ask_stop();
    daemon_links().send_to_worker(std::move(*action));
  } else if (std::holds_alternative<::ui::OpenSite>(click)) {
    open({std::string(::ui::SITE_ADDRESS)});
  } else if (std::holds_alternative<::ui::OpenDoctor>(click)) {
    if (const auto& open = open_doctor(); open) open();
  }
}

}  // namespace mac::ui
