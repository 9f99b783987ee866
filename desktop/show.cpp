/*
 * Turns the simulated desktop's current state, and the recorded system program calls, into plain
 * text with one fact per line. describe_desktop asks one query function after another and appends
 * each answer to a single string, while the small helpers above it format menus, images, flags and
 * quoted text. Nothing is kept between calls. The queries are made separately, so the state may
 * change between two lines of the same description. The clipboard is read through the main queue,
 * so a caller on another thread waits until the main loop has run that job.
 */
#include "desktop/show.h"

#include <fmt/format.h>

#include "core/json/write.h"
#include "desktop/application.h"
#include "desktop/apps.h"
#include "desktop/dialogs.h"
#include "desktop/event.h"
#include "desktop/keyboard.h"
#include "desktop/overlay_panel.h"
#include "desktop/pasteboard.h"
#include "desktop/programs.h"
#include "desktop/run_loop.h"
#include "desktop/status_item.h"
#include "desktop/system.h"

namespace desktop {

namespace {

// Writes the text as a JSON string, so line breaks and quotation marks in it come out escaped and
// cannot break the one-line layout.
std::string quote(const std::string& s) {
  std::string out;
  json::append_string(out, s);
  return out;
}

// Names come out in the order of the table, not in the order of the bits: shift and command
// together give "cmd shift". Bits missing from the table are dropped, so a value holding only such
// bits also reads "none".
std::string flag_names(std::uint64_t flags) {
  std::string out;
  for (auto [flag, name] : {std::pair{kFlagCommand, "cmd"}, {kFlagAlternate, "alt"}, {kFlagControl, "ctrl"}, {kFlagShift, "shift"},
                            {kFlagAlphaShift, "capslock"}, {kFlagSecondaryFn, "fn"}})
    if (flags & flag) out += out.empty() ? name : std::string(" ") + name;
  return out.empty() ? "none" : out;
}

// Goes depth first, so a submenu's items follow directly under their parent. Each level adds two
// spaces to the two in the format: an item at depth 1 starts after four.
void print_menu(std::string& out, const std::vector<MenuItem>& items, int depth) {
  for (const auto& m : items) {
    std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
    if (m.separator) {
      out += fmt::format("{}  ----\n", pad);
      continue;
    }
    out += fmt::format("{}  [{}] {}{}{}\n", pad, m.id, m.checked ? "✓ " : "", m.label, m.enabled ? "" : " (disabled)");
    print_menu(out, m.submenu, depth + 1);
  }
}

// The image's size, kind and the colour of its opaque pixels (one colour, or "mixed").
std::string describe_image(const StatusImage& image) {
  std::string colour;
  // The bound i + 3 keeps all four bytes of a pixel inside the string, so an incomplete pixel at
  // the end is ignored and empty data gives "transparent".
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    // Only alpha 0 is skipped; a pixel that is partly see-through still counts with its full
    // colour.
    if (static_cast<unsigned char>(image.rgba[i + 3]) == 0) continue;
    // The casts matter where char is signed: a byte of 0xff would otherwise be formatted as -1
    // instead of ff.
    auto c = fmt::format("#{:02x}{:02x}{:02x}", static_cast<unsigned char>(image.rgba[i]), static_cast<unsigned char>(image.rgba[i + 1]),
                         static_cast<unsigned char>(image.rgba[i + 2]));
    // Once the value is "mixed" it stays so, since no "#rrggbb" string can equal it.
    if (colour.empty()) colour = c;
    else if (colour != c) colour = "mixed";
  }
  return fmt::format("{}×{} {}, {}", image.width, image.height, image.is_template ? "template" : "coloured",
                     colour.empty() ? "transparent" : colour);
}

const char* field_name(Alert::Field field) {
  switch (field) {
    case Alert::Field::Text: return "text field";
    case Alert::Field::Secure: return "secure field";
    case Alert::Field::None: break;
  }
  return "no field";
}

}  // namespace

std::string describe_desktop() {
  std::string out;
  auto front = front_app();
  if (front) {
    out += fmt::format("front: {} ({}, pid {})\n", front->name, front->bundle_id, front->pid);
    if (auto w = focused_window(front->pid, 1000)) {
      out += fmt::format("window {}: {}{}\n", w->id, w->title, w->url.empty() ? "" : " <" + w->url + ">");
      // A window that gives no text prints the same empty quoted string as one whose text is
      // empty.
      out += fmt::format("text: {}\n", quote(window_text(w->id).value_or("")));
      if (auto e = window_text_element(w->id)) {
        // A selection of length 0 is a caret. With location 5 and length 3 the line reads
        // "selection: 5+3"; with length 0 it reads "caret: 5".
        if (!e->has_selection) out += "caret: none (focus on an element without one)\n";
        else if (e->selection.length == 0) out += fmt::format("caret: {}\n", e->selection.location);
        else out += fmt::format("selection: {}+{}\n", e->selection.location, e->selection.length);
      }
    }
  } else {
    out += "front: none\n";
  }
  auto windows = all_windows();
  // Walked from the back, because the list ends with the front window and the front one is to be
  // printed first.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    out += fmt::format("  window {} (pid {}): {}{}\n", it->id, it->pid, quote(it->title),
                       it->document.empty() ? "" : " document " + it->document);
    for (const auto& area : window_web_areas(it->id))
      out += fmt::format("    web area <{}> {}×{}\n", area.url, area.width, area.height);
    auto labels = window_labels(it->id);
    if (!labels.empty()) out += fmt::format("    labels: {}\n", fmt::join(labels, " | "));
    // Numbered from 1 as `press` counts them; the one Return presses is marked.
    auto buttons = window_buttons(it->id);
    auto default_tag = window_default_button(it->id);
    if (!buttons.empty()) {
      std::vector<std::string> shown;
      // Several buttons may carry the default tag; `marked` lets only the first of them show
      // "(default)".
      bool marked = false;
      for (std::size_t i = 0; i < buttons.size(); ++i) {
        bool is_default = !marked && default_tag == buttons[i].tag;
        marked = marked || is_default;
        shown.push_back(fmt::format("{} [{}]{}", i + 1, buttons[i].label, is_default ? " (default)" : ""));
      }
      out += fmt::format("    buttons: {}\n", fmt::join(shown, ", "));
    }
  }
  std::optional<std::string> clip;
  // The pasteboard belongs to the main queue. Capturing `clip` by reference is sound because the
  // call returns only after the job has run.
  post_main_and_wait([&] { clip = pasteboard_plain_text(pasteboard_items()); });
  out += fmt::format("clipboard: {}\n", clip ? quote(*clip) : "(no text)");
  auto tray = status_item_view();
  if (tray.exists) {
    out += fmt::format("status item: icon {}, tooltip {}\n", tray.icon.empty() ? "-" : tray.icon, quote(tray.tooltip));
    if (!tray.image.rgba.empty()) out += fmt::format("  image: {}\n", describe_image(tray.image));
    print_menu(out, tray.menu, 0);
  }
  auto paints = overlay_paints();
  // The last painted text is shown even while the overlay is hidden, so what it said before can
  // still be read.
  out += fmt::format("overlay: {}{}\n", overlay_visible() ? "visible" : "hidden",
                     paints.empty() ? "" : ", last: " + quote(paints.back().text));
  if (auto alert = showing_alert()) {
    out += fmt::format("dialog: {} [{}], {}\n", quote(alert->message), fmt::join(alert->buttons, ", "), field_name(alert->field));
    if (!alert->informative.empty()) out += fmt::format("  informative: {}\n", quote(alert->informative));
  }
  if (auto panel = showing_open_panel()) out += fmt::format("folder panel: {}\n", quote(*panel));
  // A queued answer may be a passphrase: its text is never shown, only its length.
  for (const auto& answer : queued_alert_answers())
    out += fmt::format("queued answer: button {}, text of {} bytes\n",
                       answer.label ? quote(*answer.label) : std::to_string(answer.button + 1), answer.field_text.size());
  // An entry without a value stands for cancelling the panel.
  for (const auto& folder : queued_open_panel_answers())
    out += fmt::format("queued folder: {}\n", folder ? quote(*folder) : "(cancel)");
  out += fmt::format("secure input: {}\n", secure_input_enabled() ? "on" : "off");
  out += fmt::format("held flags: {}\n", flag_names(held_flags()));
  for (const auto& tap : all_taps())
    out += fmt::format("tap {} (pid {}): {} {}, {}\n", tap.id, tap.pid,
                       tap.location == TapLocation::Hid ? "hardware" : "session",
                       tap.options == TapOptions::ListenOnly ? "listen-only" : "active", tap.enabled ? "enabled" : "disabled");
  std::vector<std::string> sizes;
  for (const auto& s : screens()) sizes.push_back(fmt::format("{}x{}", s.width, s.height));
  out += fmt::format("screens: {}\n", sizes.empty() ? "none" : fmt::format("{}", fmt::join(sizes, ",")));
  if (screen_locked()) out += "screen: locked\n";
  if (auto holder = focus_lock()) out += fmt::format("focus lock: pid {}\n", *holder);
  return out;
}

// One line per call. Arguments are quoted one by one, so that one containing spaces can be told
// from two: `open` with -t and "a b" gives open "-t" "a b".
std::string describe_programs() {
  std::string out;
  for (const auto& call : program_calls()) {
    out += call.name;
    for (const auto& a : call.args) out += " " + quote(a);
    out += "\n";
  }
  return out;
}

}  // namespace desktop
