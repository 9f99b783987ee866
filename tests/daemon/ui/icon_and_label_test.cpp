/*
 * Checks the label of a key combination and the pixels of the tray icon in its normal and warning
 * forms. The icon is a string of raw RGBA bytes; at() picks one pixel out of it, and the table
 * compares the same points in both forms.
 */
#include <gtest/gtest.h>

#include "daemon/ui/super_label.h"
#include "daemon/ui/tray_icon.h"

namespace {

TEST(SuperLabel, SymbolsInTheOrderWrittenThenTheCombination) {
  struct Case {
    const char* combination;
    const char* expected;
  };
  // Only lower-case cmd, alt and ctrl give a symbol; shift and Cmd give none, but the text in
  // brackets still shows them as written.
  const Case cases[] = {
      {"cmd+alt", "\u2318\u2325  (cmd+alt)"},
      {"ctrl+alt", "\u2303\u2325  (ctrl+alt)"},
      {"cmd+ctrl", "\u2318\u2303  (cmd+ctrl)"},
      {"alt+cmd", "\u2325\u2318  (alt+cmd)"},
      {"cmd+shift", "\u2318  (cmd+shift)"},
      {"Cmd+alt", "\u2325  (Cmd+alt)"},
      {"", "  ()"},
  };
  for (const Case& c : cases) EXPECT_EQ(mac::ui::super_label(c.combination), c.expected) << c.combination;
}

struct Pixel {
  int r, g, b, a;
  bool operator==(const Pixel&) const = default;
};

Pixel at(const std::string& rgba, int column, int row) {
  // Rows of 36 pixels, four bytes each: column 18, row 18 starts at (18 * 36 + 18) * 4 = 2664.
  std::size_t i = static_cast<std::size_t>((row * 36 + column) * 4);
  // Where char is signed, a byte of 255 would otherwise become -1.
  return {static_cast<unsigned char>(rgba[i]), static_cast<unsigned char>(rgba[i + 1]),
          static_cast<unsigned char>(rgba[i + 2]), static_cast<unsigned char>(rgba[i + 3])};
}

TEST(TrayIcon, OutlineWithDotsOrFilledWithHoles) {
  const std::string normal = mac::ui::tray_icon(false);
  const std::string warning = mac::ui::tray_icon(true);
  // 36 * 36 * 4 bytes. It has to be an ASSERT because at() does not check its index.
  ASSERT_EQ(normal.size(), 5184u);
  ASSERT_EQ(warning.size(), 5184u);
  const Pixel black{0, 0, 0, 255}, orange{235, 140, 20, 255}, clear{0, 0, 0, 0};
  struct Case {
    const char* where;
    int column, row;
    Pixel in_normal, in_warning;
  };
  const Case cases[] = {
      {"centre", 18, 18, clear, orange},
      {"inside a dot", 13, 18, black, clear},
      {"inside the other dot", 23, 18, black, clear},
      {"on the ring's left edge", 4, 18, black, orange},
      {"on the ring's top edge", 18, 3, black, orange},
      {"outside, far corner", 0, 0, clear, clear},
      {"outside the rounded corner", 3, 3, clear, clear},
      {"beyond the right edge", 34, 18, clear, clear},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(at(normal, c.column, c.row), c.in_normal) << c.where;
    EXPECT_EQ(at(warning, c.column, c.row), c.in_warning) << c.where;
  }
}

}  // namespace
