/*
 * Checks that the home directory comes from HOME, falls back to USERPROFILE when HOME is unset,
 * empty or not UTF-8, and is absent when neither gives a value.
 */
#include "core/config/home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

void set_or_unset(const char* name, const char* value) {
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

TEST(HomeDir, HomeThenUserprofileThenNone) {
  struct Case { const char* home; const char* userprofile; std::optional<std::string> want; };
  const Case cases[] = {
      {"/home/me", "C:\\Users\\me", "/home/me"},
      {nullptr, "C:\\Users\\me", "C:\\Users\\me"},
      {"", "C:\\Users\\me", "C:\\Users\\me"},     // empty HOME counts as unset
      {"/home/\xff", "/fallback", "/fallback"},  // not UTF-8
      {nullptr, nullptr, std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // Both variables are set or cleared for every row, since values from the row before would
    // otherwise remain.
    set_or_unset("HOME", c.home);
    set_or_unset("USERPROFILE", c.userprofile);
    EXPECT_EQ(config::home_dir(), c.want) << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
