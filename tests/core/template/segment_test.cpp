/*
 * Checks the text that a segment list stands for, and that pushing joins neighbouring texts.
 */
#include "core/template/segment.h"

#include <gtest/gtest.h>

#include "tests/core/template/segment_print.h"

namespace {

using namespace seg;
using template_::KeyCode;
using template_::Segments;

TEST(TemplateSegments, PlainTextAndMerging) {
  // Tab and Enter become characters; the delay and Escape add nothing.
  EXPECT_EQ(template_::plain_text({T("a"), K(KeyCode::Tab), D(100), K(KeyCode::Escape), K(KeyCode::Enter)}),
            "a\t\n");
  // Placeholders that are not yet resolved add nothing either.
  EXPECT_EQ(template_::plain_text({K(KeyCode::Space), Clip(), V("x"), Dt("%Y"), T("b")}), " b");

  Segments list;
  template_::push_segment(list, T("a"));
  template_::push_segment(list, T("b"));
  template_::push_segment(list, K(KeyCode::Tab));
  // The key in between keeps `c` apart from `ab`.
  template_::push_segment(list, T("c"));
  EXPECT_EQ(list, (Segments{T("ab"), K(KeyCode::Tab), T("c")}));
}

}  // namespace
