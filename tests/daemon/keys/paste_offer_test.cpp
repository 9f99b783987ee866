/*
 * Checks which forms of a rich payload are offered for pasting and in what order, and which
 * restore delay belongs to the finished offer. build_offer gets its png renderer as a callback,
 * and Renders supplies a fake one that counts its calls and can be told to fail. The last test
 * covers PasteSnapshot, which has to be empty after a wipe and after being moved from.
 */
#include "daemon/keys/paste_offer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daemon/msg/paste_snapshot.h"

namespace {

using namespace keys;
using Offer = std::vector<TypedBytes>;

struct Renders {
  int calls = 0;
  bool works = true;
  PngRenderer renderer() {
    // The lambda holds this, so the Renders object has to outlive it; both tests keep the object
    // in a local variable. The svg text is part of the result, so the offer shows what was drawn.
    return [this](const std::string& svg) -> std::optional<std::string> {
      ++calls;
      if (!works) return std::nullopt;
      return "png-of-" + svg;
    };
  }
};

TEST(PasteOffer, ByClass) {
  output::RichPayload html_plain{.plain = "hi", .html = "<b>hi</b>"};
  output::RichPayload svg_plain{.plain = "A-->B", .svg = "<svg/>"};
  output::RichPayload svg_only{.svg = "<svg/>"};
  output::RichPayload tsv_only{.tsv = "a\tb"};
  output::RichPayload everything{.plain = "p", .html = "h", .rtf = "r", .tsv = "t", .png = "P", .svg = "s"};
  output::RichPayload drawing{.plain = "p", .svg = "s", .excalidraw = "{json}"};
  struct Case {
    const char* name;
    output::RichPayload payload;
    AppClass app;
    bool excalidraw_window;
    bool render_works;
    Offer offer;
    int delay;
  };
  // The delay follows the offer, not the payload. Offers holding png or svg expect 1000 and the
  // others 200, the empty one included: svg_plain in a terminal keeps only its plain text and so
  // gets 200.
  const Case cases[] = {
      {"html and plain into an editor", html_plain, AppClass::Other, false, true,
       {{TYPE_HTML, "<b>hi</b>"}, {TYPE_PLAIN, "hi"}}, 200},
      {"svg and plain into a terminal: plain only", svg_plain, AppClass::Terminal, false, true, {{TYPE_PLAIN, "A-->B"}},
       200},
      {"svg only into a terminal: nothing", svg_only, AppClass::Terminal, false, true, {}, 200},
      {"svg without png: rendered png first, then svg", svg_only, AppClass::Other, false, true,
       {{TYPE_PNG, "png-of-<svg/>"}, {TYPE_SVG, "<svg/>"}}, 1000},
      {"svg that cannot be drawn: svg still offered", svg_only, AppClass::Other, false, false, {{TYPE_SVG, "<svg/>"}},
       1000},
      {"tsv without plain: tsv is the plain text too", tsv_only, AppClass::Office, false, true,
       {{TYPE_TSV, "a\tb"}, {TYPE_PLAIN, "a\tb"}}, 200},
      {"tsv into a terminal: as plain text", tsv_only, AppClass::Terminal, false, true, {{TYPE_PLAIN, "a\tb"}}, 200},
      {"every field, in order, the payload's png kept", everything, AppClass::Excel, false, true,
       {{TYPE_PNG, "P"}, {TYPE_SVG, "s"}, {TYPE_TSV, "t"}, {TYPE_HTML, "h"}, {TYPE_RTF, "r"}, {TYPE_PLAIN, "p"}}, 1000},
      {"drawing data into the drawing tool's window", drawing, AppClass::Other, true, true, {{TYPE_PLAIN, "{json}"}},
       200},
      {"drawing data elsewhere: the normal list", drawing, AppClass::Other, false, true,
       {{TYPE_PNG, "png-of-s"}, {TYPE_SVG, "s"}, {TYPE_PLAIN, "p"}}, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Renders renders{0, c.render_works};
    auto offer = build_offer(c.payload, c.app, c.excalidraw_window, renders.renderer());
    EXPECT_EQ(offer, c.offer);
    EXPECT_EQ(restore_delay_ms(offer), c.delay);
  }
}

TEST(PasteOffer, RendersOnlyWhenThereIsSvgButNoPng) {
  Renders renders;
  build_offer({.plain = "p", .png = "P", .svg = "s"}, AppClass::Other, false, renders.renderer());
  // A terminal is offered no images, so there is nothing to render although the payload has svg
  // and no png.
  build_offer({.svg = "s"}, AppClass::Terminal, false, renders.renderer());
  EXPECT_EQ(renders.calls, 0);
}

TEST(PasteSnapshot, WipeEmptiesAndMoveLeavesTheSourceEmpty) {
  PasteSnapshot a;
  a.items = {{{"public.utf8-plain-text", "secret"}}, {{"public.png", "P"}, {"public.tiff", "T"}}};
  PasteSnapshot b = std::move(a);
  // A moved-from object may in general keep old values. Here it must not, so that the items exist
  // in b alone.
  EXPECT_TRUE(a.items.empty());
  ASSERT_EQ(b.items.size(), 2u);
  EXPECT_EQ(b.items[1][1].second, "T");
  b.wipe();
  EXPECT_TRUE(b.items.empty());
}

}  // namespace
