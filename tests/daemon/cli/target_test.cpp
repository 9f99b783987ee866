/*
 * Checks two path rules through tables of cases: how an option's value is joined to the
 * configuration file's folder, and when two spellings count as one file.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "daemon/cli/dispatch.h"
#include "tests/support/daemon.h"

namespace {

TEST(ResolveTargetPath, OptionValueAgainstTheConfigurationFolder) {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME counts as "/", and the ~ row then expects "//x.yml", since the two
  // parts are joined as plain text.
  std::string h = home && *home ? home : "/";
  struct Case { std::string config; std::optional<std::string> value; std::string target; };
  const Case cases[] = {
      {"/a/b/quillmar.yml", std::nullopt, "/a/b/quillmar.yml"},
      {"/a/b/quillmar.yml", "packs/x.yml", "/a/b/packs/x.yml"},
      {"/a/b/quillmar.yml", "/abs/x.yml", "/abs/x.yml"},
      {"/a/b/quillmar.yml", "~/x.yml", h + "/x.yml"},
      {"/a/b/quillmar.yml", "../y.yml", "/a/b/../y.yml"},  // not normalised
      {"quillmar.yml", "x.yml", "x.yml"},                  // a bare name has an empty parent
      {"/", "x.yml", "./x.yml"},                           // no parent at all
  };
  for (const auto& c : cases) EXPECT_EQ(cli::resolve_target_path(c.config, c.value), c.target) << c.config;
}

TEST(SameFile, CanonicalWhenTheFileExistsElseComponentByComponent) {
  qmtest::TempDir dir;
  std::string file = dir.write("c/quillmar.yml", "");
  std::filesystem::create_symlink(dir / "c", dir / "link");
  struct Case { std::string a, b; bool same; };
  // The row pairing c/missing.yml with link/missing.yml is false although both lead to one folder:
  // with no file to canonicalise, "c" and "link" are compared as names.
  const Case cases[] = {
      {file, dir / "link/quillmar.yml", true},
      {file, dir / "c/./quillmar.yml", true},
      {file, dir / "c//quillmar.yml", true},
      {dir / "c/missing.yml", dir / "c//missing.yml", true},
      {dir / "c/missing/", dir / "c/missing", true},
      {dir / "c/missing.yml", dir / "link/missing.yml", false},
      {file, dir / "c/other.yml", false},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::same_file(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
