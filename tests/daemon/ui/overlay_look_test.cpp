/*
 * Checks the step that turns an overlay message into what is drawn: a text, a pair of colours and
 * a delay before hiding. Each row passes one message and the super key's symbols to look and
 * compares the whole result. A message that asks for hiding yields no look at all, so callers have
 * to test the result before using it. The colours are checked once as numbers and once as the hex
 * strings made from them.
 */
#include "daemon/ui/overlay_look.h"

#include <gtest/gtest.h>

namespace {

using namespace overlay::msg;

TEST(OverlayLook, TextColoursAndHideDelayOfEveryMessage) {
  const std::string sym = "\u2325\u2318";  // cmd+alt
  // Text colour first, then the fill, each as red, green, blue and alpha.
  const overlay::Colours normal{{255, 255, 255, 255}, {20, 20, 20, 224}};
  const overlay::Colours alert{{255, 59, 48, 255}, {31, 31, 31, 240}};
  struct Case {
    const char* name;
    overlay::OverlayMsg message;
    std::string text;
    overlay::Colours colours;
    // In milliseconds; 0 means the overlay stays until another message changes it.
    int hide_ms;
  };
  // The near-miss pairs matter most. Two blanks collapse to nothing yet do not bring back the "_"
  // of an empty entry, and just the exact word "saved" gets the 1200 ms delay, not "saved.". A
  // failed run differs from a good one in symbol, colours, delay and the added detail.
  const Case cases[] = {
      {"typing, no keys yet", Typing{""}, sym + " _", normal, 0},
      {"typing", Typing{"ab"}, sym + " ab", normal, 0},
      {"typing, only blanks is not empty", Typing{"  "}, sym + " ", normal, 0},
      {"typing, blanks collapsed", Typing{" a  b "}, sym + " a b", normal, 0},
      {"preview", Preview{"sig", "Best,\nAnn"}, sym + " sig \u2192 Best, \u23ce Ann", normal, 0},
      {"preview after saving", Preview{"sig", "saved"}, sym + " sig \u2192 saved", normal, 1200},
      {"preview 'saved.' stays", Preview{"sig", "saved."}, sym + " sig \u2192 saved.", normal, 0},
      {"preview cut at 40", Preview{"k", std::string(41, 'x')}, sym + " k \u2192 " + std::string(40, 'x') + "\u2026",
       normal, 0},
      {"done", Done{}, "\u2713", normal, 300},
      {"no chord", NoChord{"zz  (not in this app)"}, sym + " zz (not in this app) \u2014 no chord", normal, 1000},
      {"notice", Notice{"Secure Input is on"}, "Secure Input is on", alert, 3000},
      {"notice keeps its blanks", Notice{"a  b"}, "a  b", alert, 3000},
      {"save prompt", SavePrompt{"ab"}, "new keys: ab_   (Enter saves \u00b7 Esc cancels)", normal, 0},
      {"running", Running{"deploy"}, "\u25b6 " + sym + " deploy", normal, 15000},
      {"run done", RunDone{"deploy", "exit 0", true}, "\u2713 " + sym + " deploy", normal, 600},
      {"run failed", RunDone{"deploy", "exit 3", false}, "\u2717 " + sym + " deploy \u2014 exit 3", alert, 3000},
  };
  for (const Case& c : cases) {
    auto look = overlay::look(c.message, sym);
    // Stops here when there is no look, since the lines below read through it.
    ASSERT_TRUE(look) << c.name;
    EXPECT_EQ(look->text, c.text) << c.name;
    EXPECT_EQ(look->colours, c.colours) << c.name;
    EXPECT_EQ(look->hide_after_ms, c.hide_ms) << c.name;
  }
  EXPECT_FALSE(overlay::look(Hide{}, sym));
}

// Two lower-case hex digits a channel with alpha last: 20, 20, 20, 224 becomes 14 14 14 e0.
TEST(OverlayLook, ColoursAsTheDesktopTakesThem) {
  EXPECT_EQ(overlay::hex(overlay::NORMAL.fill), "#141414e0");
  EXPECT_EQ(overlay::hex(overlay::ALERT.text), "#ff3b30ff");
  EXPECT_EQ(overlay::hex(overlay::ALERT.fill), "#1f1f1ff0");
}

}  // namespace
