/*
 * Checks where the overlay panel goes, as pure arithmetic on a size, an optional caret reading,
 * the current time and the screen's measures. The caret is measured from the top of the screen and
 * the panel from the bottom, so place has to flip the vertical axis. A caret that is missing or
 * too old sends the panel to the bottom centre of the visible frame.
 */
#include "daemon/ui/overlay_place.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(OverlayPlacement, BelowARecentCaretElseBottomCentre) {
  // Read once and handed to place, so the ages in the rows are exact and the 5 s limit can be
  // tested on the spot: at 5 s a reading is already too old.
  const Clock::time_point now = Clock::now();
  const overlay::Frame size = overlay::panel_size(72, 16);  // 100 × 30
  const overlay::Screens one_screen{900.0, overlay::Frame{0, 0, 1440, 876}};
  struct Case {
    const char* name;
    std::optional<overlay::CaretReading> caret;
    overlay::Screens screens;
    overlay::Frame expected;
  };
  // The fallback is centred and 90 above the frame's lower edge. With the frame at 100, 40 and
  // 1000 wide, x is 100 + (1000 − 100) / 2 = 550 and y is 40 + 90 = 130.
  const Case cases[] = {
      // 900 − 200 − 16 − 30 − 6 = 648: the panel's top edge 6 points below the caret's bottom.
      {"fresh caret", overlay::CaretReading{300, 200, 16, now}, one_screen, {300, 648, 100, 30}},
      {"caret 4.9 s old", overlay::CaretReading{300, 200, 16, now - 4900ms}, one_screen, {300, 648, 100, 30}},
      {"caret stamped in the future", overlay::CaretReading{300, 200, 16, now + 2s}, one_screen, {300, 648, 100, 30}},
      {"caret 5 s old", overlay::CaretReading{300, 200, 16, now - 5s}, one_screen, {670, 90, 100, 30}},
      {"caret 6 s old", overlay::CaretReading{300, 200, 16, now - 6s}, one_screen, {670, 90, 100, 30}},
      {"no caret", std::nullopt, one_screen, {670, 90, 100, 30}},
      {"visible frame off the origin", std::nullopt, overlay::Screens{800.0, overlay::Frame{100, 40, 1000, 736}},
       {550, 130, 100, 30}},
      {"no screen at all", std::nullopt, overlay::Screens{}, {670, 90, 100, 30}},
      {"caret without a screen: height 900", overlay::CaretReading{10, 0, 20, now}, overlay::Screens{},
       {10, 844, 100, 30}},
      // Not clamped: a caret near the bottom puts the panel below the screen.
      {"caret near the bottom", overlay::CaretReading{5, 890, 16, now}, one_screen, {5, -42, 100, 30}},
  };
  for (const Case& c : cases) EXPECT_EQ(overlay::place(size, c.caret, now, c.screens), c.expected) << c.name;
}

// The margins add 28 to the width and 14 to the height, also around an empty label.
TEST(OverlayPlacement, PanelIsTheLabelWithItsMargins) {
  EXPECT_EQ(overlay::panel_size(80, 16), (overlay::Frame{0, 0, 108, 30}));
  EXPECT_EQ(overlay::panel_size(0, 16), (overlay::Frame{0, 0, 28, 30}));
}

}  // namespace
