// quillmar-desktop: the simulated desktop's broker and its control tool.
//
//   quillmar-desktop serve                      hold the shared desktop for this user
//   quillmar-desktop show                       what a person would see now (windows front first)
//   quillmar-desktop open BUNDLE TITLE [--url U] [--text T]   open an application window
//   quillmar-desktop type TEXT                  type on the hardware keyboard
//   quillmar-desktop key KEYCODE [--cmd] [--alt] [--ctrl] [--shift] [--up] [--text T]
//   quillmar-desktop flags [cmd] [alt] [ctrl] [shift]         press or release modifiers
//   quillmar-desktop text WINDOW                print a window's text
//   quillmar-desktop close WINDOW               close a window as with its close box
//   quillmar-desktop select WINDOW START LENGTH select text (UTF-16 units)
//   quillmar-desktop clipboard [TEXT]           print the clipboard's plain text, or set it
//   quillmar-desktop click MENU-ID              click a status-menu item
//   quillmar-desktop answer BUTTON [TEXT]       answer the next dialog
//   quillmar-desktop choose [FOLDER]            answer the next folder panel (none: cancel)
//   quillmar-desktop press WINDOW LABEL         press a window's button
//   quillmar-desktop set NAME VALUE             accessibility|listen|post|screen-capture on|off,
//                                               secure-input PID|off, screen-locked on|off,
//                                               tap-timeout MS, grant-on-request on|off
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/json/write.h"
#include "core/text/utf8.h"
#include "desktop/application.h"
#include "desktop/apps.h"
#include "desktop/broker/client.h"
#include "desktop/broker/server.h"
#include "desktop/dialogs.h"
#include "desktop/event.h"
#include "desktop/folder.h"
#include "desktop/keymap.h"
#include "desktop/overlay_panel.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"
#include "desktop/status_item.h"
#include "desktop/system.h"

namespace {

using namespace desktop;

std::string json_quote(const std::string& s) {
  std::string out;
  json::append_string(out, s);
  return out;
}

int usage() {
  std::fputs("usage: quillmar-desktop serve | show | open BUNDLE TITLE [--url U] [--text T] | type TEXT | "
             "key KEYCODE [--cmd] [--alt] [--ctrl] [--shift] [--up] [--text T] | flags [cmd] [alt] [ctrl] [shift] | "
             "text WINDOW | close WINDOW | select WINDOW START LENGTH | clipboard [TEXT] | click MENU-ID | answer BUTTON [TEXT] | "
             "choose [FOLDER] | press WINDOW LABEL | set NAME VALUE\n",
             stderr);
  return 2;
}

std::uint64_t flag_of(const std::string& name) {
  if (name == "cmd" || name == "--cmd") return kFlagCommand;
  if (name == "alt" || name == "--alt") return kFlagAlternate;
  if (name == "ctrl" || name == "--ctrl") return kFlagControl;
  if (name == "shift" || name == "--shift") return kFlagShift;
  return 0;
}

void print_menu(const std::vector<MenuItem>& items, int depth) {
  for (const auto& m : items) {
    std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
    if (m.separator) {
      fmt::print("{}  ----\n", pad);
      continue;
    }
    fmt::print("{}  [{}] {}{}{}\n", pad, m.id, m.checked ? "✓ " : "", m.label, m.enabled ? "" : " (disabled)");
    print_menu(m.submenu, depth + 1);
  }
}

void show() {
  auto front = front_app();
  if (front) {
    fmt::print("front: {} ({}, pid {})\n", front->name, front->bundle_id, front->pid);
    if (auto w = focused_window(front->pid, 1000)) {
      fmt::print("window {}: {}{}\n", w->id, w->title, w->url.empty() ? "" : " <" + w->url + ">");
      fmt::print("text: {}\n", json_quote(window_text(w->id).value_or("")));
    }
  } else {
    fmt::print("front: none\n");
  }
  auto windows = all_windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    fmt::print("  window {} (pid {}): {}\n", it->id, it->pid, json_quote(it->title));
    auto labels = window_labels(it->id);
    if (!labels.empty()) fmt::print("    labels: {}\n", fmt::join(labels, " | "));
    auto buttons = window_buttons(it->id);
    if (!buttons.empty()) fmt::print("    buttons: [{}]\n", fmt::join(buttons, "] ["));
  }
  std::optional<std::string> clip;
  post_main_and_wait([&] { clip = pasteboard_plain_text(pasteboard_items()); });
  fmt::print("clipboard: {}\n", clip ? json_quote(*clip) : "(no text)");
  auto tray = status_item_view();
  if (tray.exists) {
    fmt::print("status item: icon {}, tooltip {}\n", tray.icon.empty() ? "-" : tray.icon, json_quote(tray.tooltip));
    print_menu(tray.menu, 0);
  }
  auto paints = overlay_paints();
  fmt::print("overlay: {}{}\n", overlay_visible() ? "visible" : "hidden",
             paints.empty() ? "" : ", last: " + json_quote(paints.back().text));
  if (auto alert = showing_alert()) fmt::print("dialog: {} [{}]\n", json_quote(alert->message), fmt::join(alert->buttons, ", "));
  if (auto panel = showing_open_panel()) fmt::print("folder panel: {}\n", json_quote(*panel));
  fmt::print("secure input: {}\n", secure_input_enabled() ? "on" : "off");
}

void type_text(const std::string& text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t start = pos;
    char32_t c = utf8::next(text, pos);
    auto stroke = key_for(c);
    std::uint16_t keycode = stroke ? stroke->keycode : 0;
    std::uint64_t flags = stroke && stroke->shift ? kFlagShift : 0;
    std::u16string chars = utf8::to_utf16(text.substr(start, pos - start));
    type_hardware_key(keycode, flags, chars, true);
    type_hardware_key(keycode, flags, chars, false);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string& cmd = args[0];
  if (cmd == "serve") {
    std::string error = broker::serve();
    fmt::print(stderr, "quillmar-desktop: {}\n", error);
    return 1;
  }
  broker::connect(broker::Need::Required);
  auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
  auto option = [&](const std::string& name) -> std::optional<std::string> {
    for (std::size_t i = 1; i + 1 < args.size(); ++i)
      if (args[i] == name) return args[i + 1];
    return std::nullopt;
  };
  auto has = [&](const std::string& name) {
    for (const auto& a : args) if (a == name) return true;
    return false;
  };
  if (cmd == "show") {
    show();
  } else if (cmd == "open" && args.size() >= 3) {
    fmt::print("{}\n", open_window({arg(1), "", arg(2), "", option("--url").value_or(""), option("--text").value_or("")}));
  } else if (cmd == "type" && args.size() == 2) {
    type_text(arg(1));
    flush_events();
  } else if (cmd == "key" && args.size() >= 2) {
    std::uint64_t flags = 0;
    for (const auto& a : args) flags |= flag_of(a);
    type_hardware_key(static_cast<std::uint16_t>(std::atoi(arg(1).c_str())), flags,
                      utf8::to_utf16(option("--text").value_or("")), !has("--up"));
    flush_events();
  } else if (cmd == "flags") {
    Event e;
    e.type = kFlagsChanged;
    for (std::size_t i = 1; i < args.size(); ++i) e.flags |= flag_of(args[i]);
    post_event(e, TapLocation::Hid);
    flush_events();
  } else if (cmd == "text" && args.size() == 2) {
    auto text = window_text(std::atoi(arg(1).c_str()));
    if (!text) return 1;
    fmt::print("{}", *text);
  } else if (cmd == "close" && args.size() == 2) {
    if (!window_info(std::atoi(arg(1).c_str()))) return 1;
    close_window(std::atoi(arg(1).c_str()));
  } else if (cmd == "select" && args.size() == 4) {
    select_window_text(std::atoi(arg(1).c_str()),
                       {static_cast<std::size_t>(std::atoll(arg(2).c_str())), static_cast<std::size_t>(std::atoll(arg(3).c_str()))});
  } else if (cmd == "clipboard") {
    if (args.size() == 2) {
      set_clipboard_text(arg(1));
    } else {
      std::optional<std::string> clip = pasteboard_plain_text(pasteboard_items());
      fmt::print("{}", clip.value_or(""));
    }
  } else if (cmd == "click" && args.size() == 2) {
    if (!click_menu_item(arg(1))) {
      fmt::print(stderr, "quillmar-desktop: no enabled menu item {}\n", arg(1));
      return 1;
    }
  } else if (cmd == "answer" && args.size() >= 2) {
    queue_alert_answer({std::atoi(arg(1).c_str()), arg(2)});
  } else if (cmd == "choose") {
    queue_open_panel_answer(args.size() >= 2 ? std::optional<std::string>(arg(1)) : std::nullopt);
  } else if (cmd == "press" && args.size() == 3) {
    if (!press_window_button(std::atoi(arg(1).c_str()), arg(2))) return 1;
  } else if (cmd == "set" && args.size() >= 3) {
    std::string name = arg(1), value = arg(2);
    bool on = value == "on";
    if (name == "accessibility") set_permission(Permission::Accessibility, on);
    else if (name == "listen") set_permission(Permission::ListenEvent, on);
    else if (name == "post") set_permission(Permission::PostEvent, on);
    else if (name == "screen-capture") set_permission(Permission::ScreenCapture, on);
    else if (name == "grant-on-request") set_grant_on_request(on);
    else if (name == "screen-locked") set_screen_locked(on);
    else if (name == "tap-timeout") set_tap_timeout_ms(std::atoi(value.c_str()));
    else if (name == "secure-input") {
      if (value == "off") set_secure_input(std::nullopt);
      else set_secure_input(SecureInputHolder{std::atoi(value.c_str()), option("--name").value_or("")});
    } else {
      return usage();
    }
  } else {
    return usage();
  }
  std::fflush(stdout);
  return 0;
}
