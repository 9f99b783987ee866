// The Doctor window inside the running daemon: the steps left, the Required and Optional steps
// with their buttons, Details, and once nothing required is left a Try it window where a chord is
// typed into a box. It refreshes itself once a second while a check is missing and starts the
// keyboard tap once when the last one is repaired. Windows live on the main thread; facts are
// gathered, fixes run and `ioreg` waited for only on threads of their own.
#pragma once

namespace mac::doctor {

// Opens the window, or brings the open one back; from any thread.
void open_window();

// Any thread: an open Doctor window whose refresh has ended (nothing was missing) follows the
// facts again, as when it is asked for again: the keyboard tap stopped running.
void refresh_window();

}  // namespace mac::doctor
