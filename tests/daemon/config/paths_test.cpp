/*
 * Checks where the state paths land for different home settings and how a leading tilde expands.
 * Both tests change the real process environment and leave it changed, so each one sets or unsets
 * what it depends on before it calls state.
 */
#include "daemon/config/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A null value removes the variable while "" leaves it set but empty, and the table needs both.
void set_or_unset(const char* name, const char* value) {
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

TEST(StatePaths, HomeFolderFallsBackToRoot) {
  struct Case { const char* home; const char* userprofile; std::string home_dir; std::string config_dir_file; };
  const Case cases[] = {
      {"/home/me", nullptr, "/home/me", "/home/me/Library/Application Support/quillmar/config-dir"},
      {"", "/users/me", "/users/me", "/users/me/Library/Application Support/quillmar/config-dir"},
      {nullptr, nullptr, "/", "/Library/Application Support/quillmar/config-dir"},
  };
  for (const auto& c : cases) {
    set_or_unset("HOME", c.home);
    set_or_unset("USERPROFILE", c.userprofile);
    EXPECT_EQ(state::home_dir(), c.home_dir);
    EXPECT_EQ(state::config_dir_file_path(), c.config_dir_file);
  }
}

TEST(StatePaths, ExpandTilde) {
  setenv("HOME", "/home/me", 1);
  struct Case { std::string in; std::string out; };
  const Case cases[] = {
      {"~", "/home/me"},
      {"~/x.yml", "/home/me/x.yml"},
      {"~/a/b c.yml", "/home/me/a/b c.yml"},
      {"~user/x.yml", "~user/x.yml"},
      {"/etc/~/x", "/etc/~/x"},
      {"x/~/y", "x/~/y"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(state::expand_tilde(c.in), c.out) << c.in;
  unsetenv("HOME");
  unsetenv("USERPROFILE");
  // With no home the tilde becomes "/", and the result still has one slash, not "//x.yml".
  EXPECT_EQ(state::expand_tilde("~/x.yml"), "/x.yml");
}

}  // namespace
