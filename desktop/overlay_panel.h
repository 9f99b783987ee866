// The overlay panel: a borderless, non-activating panel that floats above every window and shows
// one line of text. Every paint is kept so that what a person would have seen can be read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/apps.h"

namespace desktop {

struct Paint {
  std::string text;
  std::string text_colour;        // e.g. "#ffffff"
  std::string background_colour;  // e.g. "#000000cc"
  Rect frame;
  bool operator==(const Paint&) const = default;
};

// Main thread only.
void overlay_paint(Paint paint);
void overlay_hide();

// Any thread.
bool overlay_visible();
std::vector<Paint> overlay_paints();
void overlay_clear_paints();

// The screens: one 1440 × 900 screen unless the control tool says otherwise. The first is the
// main screen.
std::vector<Rect> screens();
void set_screens(std::vector<Rect> frames);
// The main screen's frame less the menu bar along its top (24 points; origin at the bottom left as
// the platform counts screen frames), or none without a screen.
std::optional<Rect> main_screen_visible_frame();
// The same out of screens already read.
std::optional<Rect> main_screen_visible_frame(const std::vector<Rect>& screens);

}  // namespace desktop
