// The Doctor window inside the running daemon: the steps left, the Required and Optional steps
// with their buttons, Details, and once nothing required is left a Try it window where a chord is
// typed into a box. It refreshes itself once a second while a check is missing and starts the
// keyboard tap once when the last one is repaired. Windows live on the main thread; facts are
// gathered, fixes run and `ioreg` waited for only on threads of their own. The windows are made,
// filled and read through daemon/mac/doctor_window.h.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/config/config.h"
#include "core/config/render.h"

namespace mac::doctor {

// What a chord puts out now, evaluated as a firing would, given the clipboard's text; the firing
// room's worker::render_for_try_it, handed in by the program before any window opens (the window
// sits below that room). Without it, Try it shows no expected text.
using TryItRender = std::function<config::RenderResult(const config::Chord& chord, std::optional<std::string> clipboard)>;
void set_try_it_render(TryItRender render);

// Opens the window, or brings the open one back; from any thread.
void open_window();

// Any thread: an open Doctor window whose refresh has ended (nothing was missing) follows the
// facts again, as when it is asked for again: the keyboard tap stopped running.
void refresh_window();

}  // namespace mac::doctor
