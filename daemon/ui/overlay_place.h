// Where the overlay panel goes: 6 points below the text caret when a recent caret reading is at
// hand, else near the bottom centre of the main screen. Screen frames count from the bottom left,
// as the platform's windows do; the caret comes from Accessibility, which counts from the top left
// of the primary screen, so its y is flipped with the primary screen's height.
#pragma once

#include <chrono>
#include <optional>

namespace overlay {

struct Frame {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Frame&) const = default;
};

// One caret reading: the caret rectangle's x, y and height, and when it was read.
struct CaretReading {
  double x = 0, y = 0, height = 0;
  std::chrono::steady_clock::time_point at;
};

// A reading younger than 5 s: at most 4 whole seconds old, or stamped after `now`.
bool caret_is_recent(const CaretReading& caret, std::chrono::steady_clock::time_point now);

// The panel around a label of this size: 14 points of margin left and right, 7 above and below.
Frame panel_size(double label_width, double label_height);

struct Screens {
  std::optional<double> primary_height;  // the first screen's frame height
  std::optional<Frame> main_visible;     // the main screen's visible frame
};

// The panel's frame for a panel of `size`.
Frame place(Frame size, const std::optional<CaretReading>& caret, std::chrono::steady_clock::time_point now,
            const Screens& screens);

}  // namespace overlay
