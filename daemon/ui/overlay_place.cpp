/*
 * Sizes the overlay panel around its label and places it under a recent caret, else centred across
 * the main screen, else at a fixed fallback position.
 */
#include "daemon/ui/overlay_place.h"

namespace overlay {

bool caret_is_recent(const CaretReading& caret, std::chrono::steady_clock::time_point now) {
  if (now < caret.at) return true;
  // The cast drops fractions, so a reading counts as recent until just under 5 s.
  return std::chrono::duration_cast<std::chrono::seconds>(now - caret.at).count() <= 4;
}

Frame panel_size(double label_width, double label_height) {
  return Frame{0, 0, label_width + 28, label_height + 14};
}

Frame place(Frame size, const std::optional<CaretReading>& caret, std::chrono::steady_clock::time_point now,
            const Screens& screens) {
  Frame frame = size;
  if (caret && caret_is_recent(*caret, now)) {
    double h = screens.primary_height.value_or(900);
    frame.x = caret->x;
    // Flips y to count from the bottom: h 900, caret y 100, caret height 20 and panel height 30
    // give 744, so the panel's top is 6 below the caret.
    frame.y = h - caret->y - caret->height - size.height - 6;
  } else if (screens.main_visible) {
    const Frame& v = *screens.main_visible;
    frame.x = v.x + (v.width - size.width) / 2;
    frame.y = v.y + 90;
  } else {
    frame.x = (1440 - size.width) / 2;
    frame.y = 90;
  }
  return frame;
}

}  // namespace overlay
