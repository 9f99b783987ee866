// The status item's icon, drawn in code so that it needs no image file: a rounded-square outline
// with two dots (normal, shown as a template image the menu bar tints), or a filled orange rounded
// square with two holes (warning).
#pragma once

#include <string>

namespace mac::ui {

inline constexpr int TRAY_ICON_SIZE = 36;

// 36 × 36 RGBA pixels, rows top to bottom, 4 bytes a pixel (5184 bytes).
std::string tray_icon(bool warning);

}  // namespace mac::ui
