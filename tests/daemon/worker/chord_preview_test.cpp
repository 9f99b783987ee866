// What the overlay previews for a chord while its keys are typed.
#include "daemon/worker/chord_preview.h"

#include <gtest/gtest.h>

#include "daemon/config/config_file.h"

namespace {

// A secret's reference becomes four bullets whatever its name, so two side by side give eight. One
// that is never closed is masked to the end of the text, which keeps a half-written reference from
// showing its name. Other ${...} references stay as they are.
TEST(ChordPreview, SecretsMasked) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"user ${secret:pw} end", "user \u2022\u2022\u2022\u2022 end"},
      {"${secret:a}${secret:b}", "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"},
      {"open ${secret:pw and more", "open \u2022\u2022\u2022\u2022"},
      {"no secret ${me}", "no secret ${me}"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(worker::mask_secrets(c.text), c.shown) << c.text;
}

// Chords with no text of their own show a fixed label in brackets. Text chords go through the same
// masking as above, and markdown is shown as its source.
TEST(ChordPreview, LabelsForKindsWithoutText) {
  auto config = state::parse_config_text(
      "chords:\n"
      "  - {keys: d, diagram: mermaid, source: 'graph TD; A-->B'}\n"
      "  - {keys: p, action: clipboard_path}\n"
      "  - {keys: t, text: 'pw: ${secret:pw}'}\n"
      "  - {keys: m, md: '# Title'}\n");
  // A failed parse stops here with the parser's message, as the loop reads through the result.
  ASSERT_TRUE(config) << config.error();
  struct Case {
    std::string keys;
    std::string shown;
  };
  const Case cases[] = {
      {"d", "[diagram]"},
      {"p", "[clipboard as path]"},
      {"t", "pw: \u2022\u2022\u2022\u2022"},
      {"m", "# Title"},
  };
  for (const Case& c : cases) {
    const config::Chord* chord = config::find_chord(**config, c.keys);
    // Has to end the test on null, because the next line dereferences the chord.
    ASSERT_NE(chord, nullptr) << c.keys;
    EXPECT_EQ(worker::chord_preview_text(*chord), c.shown) << c.keys;
  }
}

}  // namespace
