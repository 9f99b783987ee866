/*
 * Checks how the text of an env file becomes a map of values, then how that file is found in the
 * configuration's folder. A missing or undecodable file gives an empty map, not an error.
 */
#include "daemon/config/env_file.h"

#include <gtest/gtest.h>

#include "tests/support/daemon.h"

namespace {

using Env = std::map<std::string, std::string>;

TEST(EnvFile, LinesBecomeFallbackValues) {
  struct Row {
    const char* text;
    Env expected;
  };
  // Double quotes come off before single ones: "'inner'" loses both pairs, while '"inner"' keeps
  // its double ones. The export prefix needs whitespace after it, so exportA stays a whole name.
  const Row rows[] = {
      {"# a comment\nexport  API_URL = \"https://x.test\"  \nNAME='Ada'\n",
       {{"API_URL", "https://x.test"}, {"NAME", "Ada"}}},
      {"A=\"\"two\"\"\n", {{"A", "two"}}},
      {"A=\"it's\"\n", {{"A", "it's"}}},
      {"A='\"inner\"'\n", {{"A", "\"inner\""}}},
      {"A=\"'inner'\"\n", {{"A", "inner"}}},
      {"=value\n", {{"", "value"}}},
      {"no equals sign\n", {}},
      {"A=1 # not a comment\n", {{"A", "1 # not a comment"}}},
      {"A=first\nA=second\n", {{"A", "second"}}},
      {"A=crlf\r\nB=x", {{"A", "crlf"}, {"B", "x"}}},
      {"exportA=1\n", {{"exportA", "1"}}},
      {"  \n\t# indented comment\n", {}},
      {"", {}},
  };
  for (const Row& row : rows) EXPECT_EQ(worker::read_env_file(row.text), row.expected) << row.text;
}

TEST(EnvFile, TheFileBesideTheConfigurationOrNothing) {
  qmtest::TempDir dir;
  EXPECT_EQ(worker::load_env_file(dir / "quillmar.yml"), Env{});
  dir.write("env", "TOKEN=abc\n");
  EXPECT_EQ(worker::load_env_file(dir / "quillmar.yml"), (Env{{"TOKEN", "abc"}}));
  dir.write("env", "TOKEN=\xff\xfe\n");  // not UTF-8
  // The bad bytes cost the whole file, and the abc read before is not kept.
  EXPECT_EQ(worker::load_env_file(dir / "quillmar.yml"), Env{});
}

}  // namespace
