// The self-test's window on the desktop: a regular application with one text window and an Edit
// menu's Paste. The window process around it (the exchange folder, its worker) is
// daemon/doctor/selftest_window.h.
#pragma once

#include <string>

namespace mac::selftest {

// Main thread: connects to the desktop, makes the application regular, opens the window with its
// command-V Paste and brings it to the front as key window.
void open_window();

// What the window shows: whether it is key in the active application, and its text.
struct WindowLook {
  bool key = false;
  std::string text;
};
// Any thread: `read_window` on the main queue, waited for; the text is emptied first when asked.
WindowLook read_window(bool clear);

// Main thread: runs the application's event loop; never returns.
[[noreturn]] void run_loop();

}  // namespace mac::selftest
