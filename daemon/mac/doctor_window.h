// The desktop's side of the Doctor window and its Try it window: own windows made, filled with
// labels and buttons, read, shown in front and closed, and the main queue they live on. What the
// windows say and when is daemon/doctor/window.h.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mac::doctor {

// Main thread, unless marked otherwise.
int create_window(const std::string& title);
void make_key(int window);
void activate();
bool is_window_visible(int window);
void close_window(int window);
// The window's labels in reading order, replaced whole.
void set_labels(int window, std::vector<std::string> labels);
std::vector<std::string> window_labels(int window);
void clear_buttons(int window);
void button(int window, const std::string& title, int tag, std::function<void()> on_press);
void set_default_button(int window, std::optional<int> tag);
// The text typed into the window's box.
std::optional<std::string> window_text(int window);

// Any thread.
void post_main(std::function<void()> job);
void post_main_and_wait(const std::function<void()>& job);

}  // namespace mac::doctor
