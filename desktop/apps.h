// Running applications, their windows and the focus of the simulated desktop, with what
// Accessibility reads of them: the front application, its focused window (title, document, the page
// address for browsers), the focused element (role, value, selected range and its bounds).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/text_view.h"

namespace desktop {

struct AppInfo {
  int pid = 0;
  std::string bundle_id;
  std::string name;
  bool operator==(const AppInfo&) const = default;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// A page shown in a browser window, as Accessibility reads it: an AXWebArea with its address and size.
struct WebArea {
  std::string url;
  double width = 0, height = 0;
  bool operator==(const WebArea&) const = default;
};

struct WindowSpec {
  std::string bundle_id;
  std::string app_name;    // defaults to the bundle id's last component
  std::string title;
  std::string document;    // a file address, or empty
  std::string url;         // the page address a browser shows, or empty
  std::string text;        // what the text view holds at first
  int pid = 0;             // when set, the window belongs to this running application (a process's
                           // own window); else to the application with the bundle id
  std::vector<WebArea> web_areas;  // pages, the first holding the focused text view
};

struct WindowInfo {
  int id = 0;
  int pid = 0;
  std::string title;
  std::string document;
  std::string url;
  Rect frame;
};

struct FocusedElement {
  std::string role;     // "AXTextArea" for a window's text view
  std::string value;    // UTF-8
  TextRange selection;  // UTF-16 units
  Rect selection_bounds;
  bool has_selection = true;  // false: the focus is on an element without a caret (role "AXGroup")
};

// A failed Accessibility read: the application did not answer within the messaging time-out.
struct AxTimeout {};

// Opens a window of the application (starting it when it does not run) and brings both to the
// front; gives the window's id.
int open_window(const WindowSpec& spec);
// Closes the window as its close box does: it stays allocated (its text, buttons and identity
// remain) but is no longer visible; making it key shows it again.
void close_window(int window_id);
bool is_visible(int window_id);
// Brings the application to the front with its last window as key window.
void activate(int pid);
// Makes the window its application's key window and brings both to the front.
void make_key_window(int window_id);
// The end of a modal run of an application without windows (an accessory showing an alert): when it
// is still in front, the application that was active before it comes back, so that what follows
// (a prompt's answer typed out) reaches the window the user was in.
void resign_if_windowless(int pid);
// The front application. A process reads it from its own memory: the broker pushes each change
// to its clients before the request that made it is answered.
std::optional<AppInfo> front_app();
std::vector<AppInfo> running_apps();
// Adds a running application (the broker registers each process that connects).
void register_app(const AppInfo& app);
// A process ended: its application and its windows go; when it was in front, the application of
// the front-most remaining window comes to the front.
void unregister_app(int pid);
// The calling process as an application of the desktop.
AppInfo own_app();

// Accessibility reads, each bounded by a messaging time-out; an application made slow by
// set_app_response_ms answers only when the time-out allows it.
std::optional<WindowInfo> focused_window(int pid, int timeout_ms, bool* timed_out = nullptr);
std::optional<FocusedElement> focused_element(int timeout_ms, bool* timed_out = nullptr);
void set_app_response_ms(int pid, int ms);
// How long the application takes to answer an Accessibility request (0: at once).
int app_response_ms(int pid);

// A window's accessibility contents: its pages, title and where its focus is.
std::vector<WebArea> window_web_areas(int window_id);
void set_window_web_areas(int window_id, std::vector<WebArea> areas);
// Shows another address in the window: its first page's (when it has pages) and the window's own.
void navigate_window(int window_id, const std::string& url);
void set_window_title(int window_id, const std::string& title);
// Moves the focus off the text view to an element without a caret (false), or back (true). Keys
// typed while the focus is off the text view change nothing.
void set_window_caret(int window_id, bool in_text_view);
// The window's text view as Accessibility reads it (the focused element when the window is key).
std::optional<FocusedElement> window_text_element(int window_id);

// Window contents for the control tool and tests.
std::optional<std::string> window_text(int window_id);
void set_window_text(int window_id, const std::string& text);
// Replaces the window's selection with the text, as typing or pasting into its text view does.
void insert_window_text(int window_id, const std::string& text);
// The text view's Paste action (what a window's Edit menu runs): inserts the pasteboard's plain
// text at the selection. Main thread only, like the pasteboard.
void paste_into_window(int window_id);
// Selects a range of the window's text, counted in UTF-16 units.
void select_window_text(int window_id, TextRange range);
std::optional<WindowInfo> window_info(int window_id);
// Every open window, the front-most last.
std::vector<WindowInfo> all_windows();

// Called on the main queue whenever another application becomes active.
using ActivationObserver = std::function<void(const AppInfo&)>;
void observe_activation(ActivationObserver observer);

// The front application as of a numbered change. Front observers run on the thread that made the
// change, before it returns (the broker's pushes); one giving false is dropped.
struct FrontState {
  std::uint64_t change = 0;
  std::optional<AppInfo> app;
};
using FrontObserver = std::function<bool(const FrontState&)>;
FrontState observe_front(FrontObserver observer);
// A client's copy: kept unless an equal or later change is already known.
void note_front(const FrontState& state);

// Width of a text in the deterministic font every simulated view uses: 8 points a UTF-16 unit;
// lines are 16 points high.
double measure_text(std::u16string_view text);

// Delivers a routed key event to the front application's key window (called by the router).
struct Event;
void deliver_to_front(const Event& event);

// A handler that takes the key events delivered to one window in place of its text view (a window
// of the program's own that reads keys itself). It runs on the main queue, where windows live.
using KeyHandler = std::function<void(const Event&)>;
void set_window_key_handler(int window_id, KeyHandler handler);

}  // namespace desktop
