// quillmar-desktop: the simulated desktop's broker and its control tool. Run it without arguments
// for every command; the table below is the one place they are listed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/result.h"
#include "core/text/utf8.h"
#include "desktop/application.h"
#include "desktop/apps.h"
#include "desktop/broker/client.h"
#include "desktop/broker/server.h"
#include "desktop/dialogs.h"
#include "desktop/event.h"
#include "desktop/folder.h"
#include "desktop/keyboard.h"
#include "desktop/keychain.h"
#include "desktop/keymap.h"
#include "desktop/login_items.h"
#include "desktop/overlay_panel.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"
#include "desktop/show.h"
#include "desktop/status_item.h"
#include "desktop/system.h"

namespace {

using namespace desktop;

// A command line split into its words and its options. Options that take a value take the next
// word; `--web` takes every following word up to the next option.
struct Args {
  std::vector<std::string> words;  // the command's own words, after its name
  std::vector<std::pair<std::string, std::string>> options;

  // Gives the first value when an option is repeated, so repeated `--web` options have to be read
  // from `options` directly. The pointer is into this object and lasts only as long as it does.
  const std::string* option(std::string_view name) const {
    for (const auto& [n, v] : options)
      if (n == name) return &v;
    return nullptr;
  }
  bool has(std::string_view name) const { return option(name) != nullptr; }
};

bool takes_value(std::string_view option) { return option == "--url" || option == "--text" || option == "--name"; }

// Starts at 1 because the first word is the command's name. An option that takes a value takes the
// next word even if that begins with two dashes; as the last word it has none and is stored with
// an empty value. A `--web` followed by no page adds nothing, and a bare `--` counts as a word.
// Unknown options are kept, for main to check against the command.
Args parse(const std::vector<std::string>& argv) {
  Args a;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& w = argv[i];
    if (w == "--web") {
      while (i + 1 < argv.size() && argv[i + 1].rfind("--", 0) != 0) a.options.emplace_back("--web", argv[++i]);
    } else if (takes_value(w) && i + 1 < argv.size()) {
      a.options.emplace_back(w, argv[++i]);
    } else if (w.size() > 2 && w.rfind("--", 0) == 0) {
      a.options.emplace_back(w, "");
    } else {
      a.words.push_back(w);
    }
  }
  return a;
}

// A whole decimal number in range, or none.
std::optional<long long> number(const std::string& text, long long low, long long high) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // The end must be reached: 12px stops at the p and gives none. Empty text is refused earlier
  // because strtoll would read it as 0 with nothing left over.
  if (errno != 0 || *end != '\0' || v < low || v > high) return std::nullopt;
  return v;
}

int fail(const std::string& message) {
  fmt::print(stderr, "quillmar-desktop: {}\n", message);
  return 1;
}

// The upper bound keeps the id within int before the cast. A well-formed number that names no
// existing window gives none as well.
std::optional<int> window_arg(const std::string& text) {
  auto id = number(text, 1, 1 << 30);
  if (!id || !window_info(static_cast<int>(*id))) return std::nullopt;
  return static_cast<int>(*id);
}

// Accepts both spellings, as the `flags` command takes plain words and `key` takes options. Zero
// means not a modifier, so `key` can combine the result for all its options and the others add
// nothing.
std::uint64_t flag_named(std::string_view name) {
  if (name == "cmd" || name == "--cmd") return kFlagCommand;
  if (name == "alt" || name == "--alt") return kFlagAlternate;
  if (name == "ctrl" || name == "--ctrl") return kFlagControl;
  if (name == "shift" || name == "--shift") return kFlagShift;
  return 0;
}

// "URL" or "URL:WIDTHxHEIGHT" (a page of 800 × 600 points unless sized).
WebArea web_area(const std::string& text) {
  WebArea area{text, 800, 600};
  // The last colon is the one that can precede a size. PAGE:1024x768 gives PAGE at 1024 by 768,
  // while a text ending in :8080 has no x after the colon and is kept whole at 800 by 600.
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return area;
  std::string size = text.substr(colon + 1);
  auto x = size.find('x');
  auto w = x == std::string::npos ? std::nullopt : number(size.substr(0, x), 0, 100000);
  auto h = x == std::string::npos ? std::nullopt : number(size.substr(x + 1), 0, 100000);
  if (!w || !h) return area;  // the scheme's or the port's colon
  return WebArea{text.substr(0, colon), static_cast<double>(*w), static_cast<double>(*h)};
}

void type_text(const std::string& text) {
  // utf8::next moves `pos` past one character, so the bytes from `start` to `pos` are that
  // character. It is sent as the event's text in both the press and the release, whatever the
  // keycode: A goes out as key 0 with shift, and a character without a key as key 0 without it. A
  // line feed uses key 36 but keeps its own text instead of the carriage return the layout would
  // give.
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t start = pos;
    char32_t c = utf8::next(text, pos);
    auto stroke = key_for(c);
    std::uint16_t keycode = stroke ? stroke->keycode : 0;
    // Passed as an extra flag of the event, so typing capitals does not change which modifiers are
    // held.
    std::uint64_t flags = stroke && stroke->shift ? kFlagShift : 0;
    std::u16string chars = utf8::to_utf16(text.substr(start, pos - start));
    press_hardware_key(keycode, true, flags, chars);
    press_hardware_key(keycode, false, flags, chars);
  }
}

// `set NAME VALUE`: one row a switch; `values` is what the usage text shows.
struct Setting {
  const char* name;
  const char* values;
  std::function<int(const std::string& value, const Args&)> apply;
};

// Wraps a setter of one bool as a table row's function. Only the exact words on and off are
// accepted, and the setter is not called for anything else.
std::function<int(const std::string&, const Args&)> on_off(std::function<void(bool)> set) {
  return [set = std::move(set)](const std::string& value, const Args&) {
    if (value != "on" && value != "off") return fail(fmt::format("{} is neither on nor off", value));
    set(value == "on");
    return 0;
  };
}

// Built on the first call and never freed. Both the `set` command and the usage text read this
// table, so a new row appears in each. A row's function returns the exit status, and checks its
// value before it changes anything.
const std::vector<Setting>& settings() {
  static const auto* table = new std::vector<Setting>{
      {"accessibility", "on|off", on_off([](bool on) { set_permission(Permission::Accessibility, on); })},
      {"listen", "on|off", on_off([](bool on) { set_permission(Permission::ListenEvent, on); })},
      {"post", "on|off", on_off([](bool on) { set_permission(Permission::PostEvent, on); })},
      {"screen-capture", "on|off", on_off([](bool on) { set_permission(Permission::ScreenCapture, on); })},
      {"grant-on-request", "on|off", on_off([](bool on) { set_grant_on_request(on); })},
      {"screen-locked", "on|off", on_off([](bool on) { set_screen_locked(on); })},
      {"tap-timeout", "MS", [](const std::string& value, const Args&) {
         auto ms = number(value, 1, 600000);
         if (!ms) return fail(fmt::format("not a time-out in milliseconds: {}", value));
         set_tap_timeout_ms(static_cast<int>(*ms));
         return 0;
       }},
      {"secure-input", "PID|off [--name NAME]", [](const std::string& value, const Args& a) {
         if (value == "off") {
           set_secure_input(std::nullopt);
           return 0;
         }
         auto pid = number(value, 1, 1 << 30);
         if (!pid) return fail(fmt::format("not a process id: {}", value));
         // The name is optional and empty when left out. This is the one setting that reads the
         // command's options.
         set_secure_input(SecureInputHolder{static_cast<int>(*pid), a.option("--name") ? *a.option("--name") : ""});
         return 0;
       }},
      {"focus-lock", "PID|off", [](const std::string& value, const Args&) {
         if (value == "off") {
           set_focus_lock(std::nullopt);
           return 0;
         }
         auto pid = number(value, 1, 1 << 30);
         if (!pid) return fail(fmt::format("not a process id: {}", value));
         set_focus_lock(static_cast<int>(*pid));
         return 0;
       }},
      {"screens", "WxH[,WxH…]|none", [](const std::string& value, const Args&) {
         std::vector<Rect> frames;
         double x = 0;
         // The condition lets `start` equal the size, so an empty value or a trailing comma yields
         // an empty entry that is refused as a size. The value none skips the loop and sets an
         // empty list.
         for (std::size_t start = 0; value != "none" && start <= value.size();) {
           auto comma = value.find(',', start);
           std::string one = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
           auto cross = one.find('x');
           auto w = cross == std::string::npos ? std::nullopt : number(one.substr(0, cross), 1, 100000);
           auto h = cross == std::string::npos ? std::nullopt : number(one.substr(cross + 1), 1, 100000);
           if (!w || !h) return fail(fmt::format("not a screen size: {}", one));
           // Each screen begins where the one before it ends: 1440x900,1280x800 gives the first x
           // 0 and the second x 1440, both at y 0. The list is handed over only after every entry
           // has parsed, so a bad one changes nothing.
           frames.push_back({x, 0, static_cast<double>(*w), static_cast<double>(*h)});
           x += static_cast<double>(*w);  // screens side by side, the first the main one
           if (comma == std::string::npos) break;
           start = comma + 1;
         }
         set_screens(std::move(frames));
         return 0;
       }},
  };
  return *table;
}

// One row of the command table. Main checks the word count and the options against it before it
// calls `run`, so the functions below index the words they require without testing for them. The
// count covers the words after the command's name and leaves out options and their values.
struct Command {
  const char* name;
  const char* usage;  // the arguments
  const char* help;
  std::size_t min_words;
  std::size_t max_words;
  std::vector<std::string_view> options;  // the options it knows; any other is a usage error
  std::function<int(const Args&)> run;
};

// A button named as `show` lists it: its number counted from 1, or its label, which must be that of
// exactly one button. Gives the button's place in `labels`, or the reason it names none.
qm::Result<std::size_t> pick_button(const std::vector<std::string>& labels, const std::string& name) {
  // A number is tried first, so 2 means the second button even if some label reads 2. With the
  // labels OK and Cancel, 2 gives place 1 and 3 is refused. A 0 is outside the range and is looked
  // up as a label.
  if (auto n = number(name, 1, 1 << 20)) {
    if (static_cast<std::size_t>(*n) <= labels.size()) return static_cast<std::size_t>(*n - 1);
    return qm::fail(fmt::format("no button {}: there {} {}", name, labels.size() == 1 ? "is" : "are", labels.size()));
  }
  // All matches are collected, not just the first, so that a label shared by several buttons is
  // refused instead of pressing one of them by chance.
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (labels[i] == name) found.push_back(i);
  if (found.size() == 1) return found[0];
  if (found.empty()) return qm::fail(fmt::format("no button \"{}\" (buttons: {})", name, fmt::join(labels, ", ")));
  return qm::fail(fmt::format("{} buttons read \"{}\": name one by its number", found.size(), name));
}

// The answer's button: a number counted from 1 becomes its index, anything else is a label.
AlertAnswer answer_naming(const std::string& name, std::string text) {
  AlertAnswer answer;
  answer.field_text = std::move(text);
  // Uses the same range as pick_button, so a name checked there as a number is also sent as a
  // number. Nothing is compared with a dialog here; a label is passed on as it stands.
  if (auto n = number(name, 1, 1 << 20))
    answer.button = static_cast<int>(*n - 1);
  else
    answer.label = name;
  return answer;
}

// Declared ahead because the commands call usage and usage lists the commands.
int usage();

// Built on the first call and never freed, so main can keep a pointer to a row. `serve` has no
// function because main runs it before it connects to the broker.
const std::vector<Command>& commands() {
  static const auto* table = new std::vector<Command>{
      {"serve", "", "hold the shared desktop for this user", 0, 0, {}, nullptr},
      {"show", "[--programs]", "what a person would see now (windows front first); the programs run so far",
       0, 0, {"--programs"},
       [](const Args& a) {
         fmt::print("{}", a.has("--programs") ? describe_programs() : describe_desktop());
         return 0;
       }},
      {"open", "BUNDLE TITLE [--url U] [--text T] [--web URL[:WxH]…]", "open an application window (pages: a browser window)",
       2, 2, {"--url", "--text", "--web"},
       [](const Args& a) {
         WindowSpec spec{a.words[0], "", a.words[1], "", a.option("--url") ? *a.option("--url") : "",
                         a.option("--text") ? *a.option("--text") : ""};
         // Goes through every option, since one `--web` with several pages was stored as several
         // entries.
         for (const auto& [name, value] : a.options) {
           if (name == "--web") spec.web_areas.push_back(web_area(value));
         }
         fmt::print("{}\n", open_window(spec));
         return 0;
       }},
      {"type", "TEXT", "type on the hardware keyboard (with the held modifiers)", 1, 1, {},
       [](const Args& a) {
         type_text(a.words[0]);
         // Flushed here because the process ends soon after the command returns.
         flush_events();
         return 0;
       }},
      {"key", "KEYCODE [--cmd] [--alt] [--ctrl] [--shift] [--up] [--repeat] [--text T]",
       "press (or release) one key; modifier keys 54-63 change the held flags", 1, 1,
       {"--cmd", "--alt", "--ctrl", "--shift", "--up", "--repeat", "--text"},
       [](const Args& a) {
         auto keycode = number(a.words[0], 0, 127);
         if (!keycode) return fail(fmt::format("not a keycode: {}", a.words[0]));
         std::uint64_t flags = 0;
         // The options that are not modifiers, such as `--up`, contribute 0. For example, key 8
         // with `--cmd` sends a key-down with the command flag and the text c, and leaves command
         // not held afterwards.
         for (const auto& [name, value] : a.options) flags |= flag_named(name);
         std::optional<std::u16string> text;
         // Stays unset without `--text`, so the key gets its layout text; an empty `--text` sends
         // an empty text instead.
         if (auto* t = a.option("--text")) text = utf8::to_utf16(*t);
         press_hardware_key(static_cast<std::uint16_t>(*keycode), !a.has("--up"), flags, text, a.has("--repeat"));
         flush_events();
         return 0;
       }},
      {"flags", "[cmd] [alt] [ctrl] [shift]", "hold exactly these modifiers (none: release them all)", 0, 4, {},
       [](const Args& a) {
         // Without words this stays 0, which makes hold_flags release everything. One unknown word
         // fails the command before any key is pressed.
         std::uint64_t flags = 0;
         for (const auto& w : a.words) {
           if (!flag_named(w)) return fail(fmt::format("not a modifier: {}", w));
           flags |= flag_named(w);
         }
         hold_flags(flags);
         flush_events();
         return 0;
       }},
      {"mouse", "left|right|other [WINDOW]", "press a mouse button (on the window: it becomes key)", 1, 2, {},
       [](const Args& a) {
         const std::string& b = a.words[0];
         if (b != "left" && b != "right" && b != "other") return fail(fmt::format("not a mouse button: {}", b));
         std::optional<int> window;
         // The window is looked up before the press, so a wrong id posts no event at all.
         if (a.words.size() > 1 && !(window = window_arg(a.words[1]))) return fail(fmt::format("no window {}", a.words[1]));
         press_hardware_mouse(b == "left" ? MouseButton::Left : b == "right" ? MouseButton::Right : MouseButton::Other);
         flush_events();
         // The window becomes key only after the press has been posted and flushed.
         if (window) make_key_window(*window);
         return 0;
       }},
      {"tap-disable", "TAP user|timeout", "disable an event tap and send it the system's notice", 2, 2, {},
       [](const Args& a) {
         auto tap = number(a.words[0], 1, std::numeric_limits<long long>::max());
         const std::string& why = a.words[1];
         if (why != "user" && why != "timeout") return fail(fmt::format("neither user nor timeout: {}", why));
         // A word that is no number and a tap that cannot be disabled give the same message. The
         // notice sent depends on the reason, already known here to be one of the two.
         if (!tap || !disable_tap_with_notice(static_cast<TapId>(*tap), why == "user" ? kTapDisabledByUserInput : kTapDisabledByTimeout))
           return fail(fmt::format("no tap {}", a.words[0]));
         return 0;
       }},
      {"text", "WINDOW", "print a window's text", 1, 1, {},
       [](const Args& a) {
         // A word that is no valid number is passed on as 0, below the ids window_arg accepts.
         // When there is no text the command ends with status 1 and prints nothing.
         auto text = window_text(static_cast<int>(number(a.words[0], 1, 1 << 30).value_or(0)));
         if (!text) return 1;
         fmt::print("{}", *text);
         return 0;
       }},
      {"close", "WINDOW", "close a window with its close box (it stays allocated, not visible)", 1, 1, {},
       [](const Args& a) {
         auto window = window_arg(a.words[0]);
         if (!window) return 1;
         close_window(*window);
         return 0;
       }},
      {"select", "WINDOW START LENGTH", "select text (UTF-16 units)", 3, 3, {},
       [](const Args& a) {
         auto window = window_arg(a.words[0]);
         // Each number is at most 2^40, so start plus length is at most 2^41 and fits easily in 64
         // bits. Neither is compared with the length of the window's text here.
         auto start = number(a.words[1], 0, 1LL << 40), length = number(a.words[2], 0, 1LL << 40);
         if (!window || !start || !length) return usage();
         select_window_text(*window, {static_cast<std::size_t>(*start), static_cast<std::size_t>(*length)});
         return 0;
       }},
      {"navigate", "WINDOW URL", "show another address in a browser window", 2, 2, {},
       [](const Args& a) {
         auto window = window_arg(a.words[0]);
         if (!window) return fail(fmt::format("no window {}", a.words[0]));
         navigate_window(*window, a.words[1]);
         return 0;
       }},
      {"retitle", "WINDOW TITLE", "change a window's title", 2, 2, {},
       [](const Args& a) {
         auto window = window_arg(a.words[0]);
         if (!window) return fail(fmt::format("no window {}", a.words[0]));
         set_window_title(*window, a.words[1]);
         return 0;
       }},
      {"caret", "none|text [WINDOW]", "move the focus off the text view (no caret) or back; the front window unless named",
       1, 2, {},
       [](const Args& a) {
         if (a.words[0] != "none" && a.words[0] != "text") return usage();
         std::optional<int> window;
         if (a.words.size() > 1) {
           window = window_arg(a.words[1]);
         } else if (auto front = front_app()) {
           if (auto w = focused_window(front->pid, 1 << 30)) window = w->id;
         }
         if (!window) return fail("no window");
         set_window_caret(*window, a.words[0] == "text");
         return 0;
       }},
      {"ax-slow", "PID MS", "make an application answer Accessibility after MS milliseconds (0: at once)", 2, 2, {},
       [](const Args& a) {
         auto pid = number(a.words[0], 1, 1 << 30);
         auto ms = number(a.words[1], 0, 600000);
         if (!pid || !ms) return usage();
         set_app_response_ms(static_cast<int>(*pid), static_cast<int>(*ms));
         return 0;
       }},
      {"clipboard", "[TEXT]", "print the clipboard's plain text, or set it", 0, 1, {},
       [](const Args& a) {
         // Decided by the number of words, not their content, so an empty argument sets an empty
         // text instead of printing.
         if (!a.words.empty()) {
           set_clipboard_text(a.words[0]);
         } else {
           std::optional<std::string> clip;
           // The function fills a local by reference, which is valid only because the call waits
           // for it to finish.
           post_main_and_wait([&] { clip = pasteboard_plain_text(pasteboard_items()); });
           // No newline is added, so the output is exactly the text. A clipboard without plain
           // text prints nothing and still succeeds.
           fmt::print("{}", clip.value_or(""));
         }
         return 0;
       }},
      {"click", "MENU-ID", "click a status-menu item", 1, 1, {},
       [](const Args& a) { return click_menu_item(a.words[0]) ? 0 : fail(fmt::format("no enabled menu item {}", a.words[0])); }},
      {"answer", "[--next] BUTTON [TEXT]",
       "answer the dialog showing with a button: its label, or its number as `show` lists them from 1 "
       "(--next: queue the answer for the next one)", 1, 2, {"--next"},
       [](const Args& a) {
         AlertAnswer answer = answer_naming(a.words[0], a.words.size() > 1 ? a.words[1] : "");
         // A queued answer is not checked, because the buttons of a dialog yet to come are not
         // known.
         if (a.has("--next")) {
           queue_alert_answer(std::move(answer));
           return 0;
         }
         auto showing = showing_alert();
         if (!showing) return fail("no dialog is showing (--next queues the answer)");
         // Checks the name against the buttons showing, to give a precise reason when it fits
         // none. The picked place is not used: the answer carries the number or label itself. The
         // dialog can close between this check and the answer, hence the second failure below.
         if (auto picked = pick_button(showing->buttons, a.words[0]); !picked) return fail(picked.error());
         return answer_showing_alert(std::move(answer)) ? 0 : fail("the dialog was gone before it could be answered");
       }},
      {"choose", "[--next] [FOLDER]", "answer the folder panel showing (none: cancel; --next: queue for the next one)",
       0, 1, {"--next"},
       [](const Args& a) {
         // An unset folder means cancel, so `--next` without a folder queues a cancellation.
         std::optional<std::string> folder;
         if (!a.words.empty()) folder = a.words[0];
         if (a.has("--next")) {
           queue_open_panel_answer(std::move(folder));
           return 0;
         }
         return answer_showing_open_panel(std::move(folder)) ? 0 : fail("no folder panel is showing (--next queues the choice)");
       }},
      {"press", "WINDOW BUTTON", "press a window's button: its label, or its number as `show` lists them from 1",
       2, 2, {},
       [](const Args& a) {
         auto window = window_arg(a.words[0]);
         if (!window) return fail(fmt::format("no window {}", a.words[0]));
         auto buttons = window_buttons(*window);
         std::vector<std::string> labels;
         // The labels keep the order of `buttons`, so the place picked in one list is valid in the
         // other. The press then goes by the button's tag, not by its place.
         for (const auto& b : buttons) labels.push_back(b.label);
         auto picked = pick_button(labels, a.words[1]);
         if (!picked) return fail(picked.error());
         return press_window_button(*window, buttons[*picked].tag) ? 0 : fail("the button was gone before it could be pressed");
       }},
      {"login-item", "outcome enabled|requires-approval|not-found | approve",
       "what registering the login item leads to; approve a registration that waits", 1, 2, {},
       [](const Args& a) {
         if (a.words[0] == "approve") {
           auto done = approve_login_item();
           return done ? 0 : fail(done.error());
         }
         if (a.words[0] != "outcome" || a.words.size() != 2) return usage();
         // An unknown name and not-registered both end in the usage text. Storing not-registered
         // would have no effect of its own, as login_item_outcome reads it back as Enabled.
         auto status = login_item_status_named(a.words[1]).value_or(LoginItemStatus::NotRegistered);
         if (status == LoginItemStatus::NotRegistered) return usage();
         auto stored = store_login_item_outcome(status);
         return stored ? 0 : fail(stored.error());
       }},
      {"keychain", "ls | rm SERVICE ACCOUNT | fail on|off", "list or delete keychain items; make every keychain call fail (I/O error)",
       1, 3, {},
       [](const Args& a) {
         // The table only limits the words to between one and three, so each form tests its own
         // count, and a form that does not fit falls through to the usage text.
         const std::string& what = a.words[0];
         if (what == "ls" && a.words.size() == 1) {
           std::vector<KeychainItemName> names;
           int status = keychain_list(&names);
           if (status != kSecSuccess) return fail(fmt::format("the keychain cannot be read (status {})", status));
           for (const auto& n : names) fmt::print("{}\t{}\n", n.service, n.account);
           return 0;
         }
         if (what == "rm" && a.words.size() == 3) {
           int status = keychain_delete_generic_password(a.words[1], a.words[2]);
           return status == kSecSuccess ? 0 : fail(fmt::format("cannot delete {} {} (status {})", a.words[1], a.words[2], status));
         }
         if (what == "fail" && a.words.size() == 2 && (a.words[1] == "on" || a.words[1] == "off"))
           return set_keychain_failing(a.words[1] == "on") ? 0 : fail("cannot change the keychain's failure switch");
         return usage();
       }},
      {"set", "NAME VALUE", "a switch of the desktop (below)", 2, 2, {"--name"},
       [](const Args& a) {
         // The table allows `--name` for every `set`, so it is refused here for the settings that
         // would ignore it.
         if (a.has("--name") && a.words[0] != "secure-input") return usage();
         for (const auto& s : settings())
           if (a.words[0] == s.name) return s.apply(a.words[1], a);
         return usage();
       }},
  };
  return *table;
}

// Goes to standard error and returns 2, which tells a wrongly formed command from one that failed
// with 1. The help texts line up at a width of 60; a longer command line pushes its own help to
// the right.
int usage() {
  std::string text = "usage: quillmar-desktop COMMAND\n";
  for (const auto& c : commands()) {
    std::string line = fmt::format("  {} {}", c.name, c.usage);
    text += fmt::format("{:<60} {}\n", line, c.help);
  }
  text += "set names:\n";
  for (const auto& s : settings()) text += fmt::format("  {} {}\n", s.name, s.values);
  std::fputs(text.c_str(), stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> argv_words(argv + 1, argv + argc);
  if (argv_words.empty()) return usage();
  const std::string& name = argv_words[0];
  const Command* command = nullptr;
  for (const auto& c : commands())
    if (name == c.name) command = &c;
  Args args = parse(argv_words);
  // Covers an unknown command and a wrong number of words. The test for null comes first because
  // the others read through the pointer.
  if (!command || args.words.size() < command->min_words || args.words.size() > command->max_words) return usage();
  // Refuses an option the command does not list instead of ignoring it, so a mistyped one cannot
  // silently change what the command does.
  for (const auto& [option, value] : args.options)
    if (std::find(command->options.begin(), command->options.end(), option) == command->options.end()) return usage();
  // Handled before connecting, as this process is to be the broker itself and the row's function
  // is null. When serve returns it gives an error text, so the exit status is 1.
  if (name == "serve") {
    std::string error = broker::serve();
    fmt::print(stderr, "quillmar-desktop: {}\n", error);
    return 1;
  }
  // Connected only after the command line has been checked, so a usage error needs no running
  // broker. It must come before `run`, whose keyboard calls would otherwise act on the state of
  // this short-lived process.
  broker::connect(broker::Need::Required);
  int status = command->run(args);
  std::fflush(stdout);
  return status;
}
