// The daemon's expansion context for one firing answers from what was gathered beforehand.
#include "daemon/fire/fire_context.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

TEST(FireContext, AnswersFromWhatWasGathered) {
  ::unsetenv("QM_FIRE_CONTEXT_ONLY_IN_FILE");
  ::setenv("QM_FIRE_CONTEXT_BOTH", "process", 1);
  worker::FireContext context({{"QM_FIRE_CONTEXT_ONLY_IN_FILE", "file"}, {"QM_FIRE_CONTEXT_BOTH", "file"}});
  EXPECT_EQ(context.env("QM_FIRE_CONTEXT_ONLY_IN_FILE"), "file");
  EXPECT_EQ(context.env("QM_FIRE_CONTEXT_BOTH"), "process");
  EXPECT_EQ(context.env("QM_FIRE_CONTEXT_NOWHERE"), std::nullopt);

  EXPECT_EQ(context.clipboard(), std::nullopt);
  context.clipboard_text = "copied";
  EXPECT_EQ(context.clipboard(), "copied");

  context.answers = {{"Name", "Ada"}, {"name", "lower"}, {"Name", "second"}};
  EXPECT_EQ(context.input("Name"), "Ada");
  EXPECT_EQ(context.input("name"), "lower");
  EXPECT_EQ(context.input("Town"), std::nullopt);

  // The daemon captured what the body needs; the `last` flag does not choose.
  EXPECT_EQ(context.capture(false), std::nullopt);
  context.captured = template_::Captured{true, "typed"};
  EXPECT_EQ(context.capture(false), (template_::Captured{true, "typed"}));
  EXPECT_EQ(context.capture(true), (template_::Captured{true, "typed"}));
}

}  // namespace
