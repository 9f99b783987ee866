// The sample chord of the speed self-check and the Try it window, and the self-check's answer.
#include <gtest/gtest.h>

#include "daemon/doctor/speed.h"
#include "daemon/config/config_file.h"

namespace {

struct Case {
  const char* name;
  const char* yaml;
  // No value means that none of the case's chords qualifies.
  std::optional<std::string> sample;
};

TEST(DoctorSpeed, SampleIsTheSmallestKeysOfAPlainTextChord) {
  // The first case lists "zz", "ab" and "a" and expects "a": order in the file does not count, and
  // a prefix sorts before the longer keys. In the second, "a" and "b" sort before "c" but hold
  // markdown and a secret.
  const Case cases[] = {
      {"byte order, prefix first",
       "chords:\n  - keys: zz\n    text: a\n  - keys: ab\n    text: b\n  - keys: a\n    text: c\n", "a"},
      {"markdown and secrets are not candidates",
       "chords:\n  - keys: a\n    md: \"**x**\"\n  - keys: b\n    text: \"${secret:K}\"\n  - keys: c\n    text: x\n", "c"},
      {"no candidate", "chords:\n  - keys: a\n    md: x\n  - keys: b\n    text: \"pw ${secret:K}\"\n", std::nullopt},
      {"no chords", "chords: []\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Dereferenced twice below: once for the parse result, once for the config it points to.
    auto config = state::parse_config_text(c.yaml);
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(doctor::sample_chord(**config), c.sample);
  }
}

TEST(DoctorSpeed, LatencyIsMeasuredOnlyForKeysThatNameAChord) {
  auto config = state::parse_config_text("chords:\n  - keys: ab\n    text: hello\n");
  ASSERT_TRUE(config);
  // Only the presence of a figure is checked, as the time itself differs from run to run.
  EXPECT_TRUE(doctor::expansion_latency_us(**config, "ab").has_value());
  EXPECT_FALSE(doctor::expansion_latency_us(**config, "zz").has_value());
}

}  // namespace
