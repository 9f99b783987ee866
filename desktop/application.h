// The program as an application of the desktop: its activation policy, activation, its own windows
// (labels, buttons and a text view) and the key equivalents of its main menu.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/apps.h"

namespace desktop {

enum class ActivationPolicy { Regular, Accessory };
void set_activation_policy(ActivationPolicy policy);
ActivationPolicy activation_policy();
// Brings the program's own application to the front, whatever is active now.
void activate_ignoring_other_apps();
bool is_active();

// Opens a window of the program's own; gives its id. It has a text view like any window.
int create_own_window(const std::string& title);
void set_window_labels(int window_id, std::vector<std::string> labels);
std::vector<std::string> window_labels(int window_id);
// One button of a window: its label and its tag, the number that tells it from the window's other
// buttons (two buttons may share a label, as two "Grant…" buttons do).
struct WindowButton {
  std::string label;
  int tag = 0;
  bool operator==(const WindowButton&) const = default;
};
// A button whose press runs `on_press` on the main queue.
void add_window_button(int window_id, const std::string& label, int tag, std::function<void()> on_press);
// The window's buttons in the order they were added.
std::vector<WindowButton> window_buttons(int window_id);
// Removes every button of the window (its content is being laid out anew).
void clear_window_buttons(int window_id);
// Presses the window's button with this tag as a person would; false when there is none. Its
// action runs on the main queue, or with `at_once` on this thread before it returns (the broker's,
// which hands the press to the window's owner in order with the clicks and answers after it).
bool press_window_button(int window_id, int tag, bool at_once = false);
// The button that Return presses while the window is key, by its tag (none: no button).
void set_window_default_button(int window_id, std::optional<int> tag);
std::optional<int> window_default_button(int window_id);
// Called by the event router for Return in a key window: presses its default button; false when
// it has none.
bool has_default_button(int window_id);
bool press_default_button(int window_id);

// A main-menu item's key equivalent (a character with command and maybe other flags): while the
// program is active, that key runs the action on the main queue instead of reaching the window.
// Events match on their keycode (the key that types the character on the US layout) and flags,
// so an event without text still reaches the item.
void set_key_equivalent(char16_t key, std::uint64_t flags, std::function<void()> action);

// A key equivalent of another process's application (the broker registers its clients' here).
void add_key_equivalent_for(int pid, char16_t key, std::uint64_t flags, std::function<void()> action);
void remove_key_equivalents_for(int pid);

// Called by the event router: runs a key equivalent of the front application that matches; true
// when the event was used.
struct Event;
bool try_key_equivalent(const Event& event);

}  // namespace desktop
