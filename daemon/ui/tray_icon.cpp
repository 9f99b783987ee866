/*
 * Paints the icon pixel by pixel, testing each pixel's centre against shapes measured from a core
 * square and two dots.
 */
#include "daemon/ui/tray_icon.h"

#include <algorithm>
#include <cmath>

namespace mac::ui {
namespace {

// Distance from (x, y) to the square [10, 26] × [10, 26]; 0 inside it.
double to_core(double x, double y) {
  double dx = std::max({10 - x, 0.0, x - 26});
  double dy = std::max({10 - y, 0.0, y - 26});
  return std::hypot(dx, dy);
}

bool in_dot(double x, double y) { return std::hypot(x - 13, y - 18) <= 3.6 || std::hypot(x - 23, y - 18) <= 3.6; }

}  // namespace

std::string tray_icon(bool warning) {
  std::string rgba(static_cast<std::size_t>(TRAY_ICON_SIZE * TRAY_ICON_SIZE * 4), '\0');
  for (int row = 0; row < TRAY_ICON_SIZE; ++row) {
    for (int column = 0; column < TRAY_ICON_SIZE; ++column) {
      double x = column + 0.5, y = row + 0.5;
      double d = to_core(x, y);
      // Distance 7 from the core puts the straight edges at 10 - 7 = 3 and 26 + 7 = 33 and rounds
      // the corners; the inner limit of 4 leaves an outline 3 pixels wide.
      bool outer = x >= 3 && x <= 33 && y >= 3 && y <= 33 && d <= 7;
      bool inner = outer && x >= 6 && x <= 30 && y >= 6 && y <= 30 && d < 4;
      bool dot = in_dot(x, y);
      bool painted = warning ? outer && !dot : (outer && !inner) || dot;
      if (!painted) continue;
      std::size_t at = static_cast<std::size_t>((row * TRAY_ICON_SIZE + column) * 4);
      if (warning) {
        rgba[at] = static_cast<char>(235);
        rgba[at + 1] = static_cast<char>(140);
        rgba[at + 2] = static_cast<char>(20);
      }
      // Without a warning the colour bytes stay 0, so painted pixels are opaque black; skipped
      // pixels keep alpha 0.
      rgba[at + 3] = static_cast<char>(255);
    }
  }
  return rgba;
}

}  // namespace mac::ui
