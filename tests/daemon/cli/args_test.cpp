/*
 * Checks how the words of a command line are split into positional words, options with their
 * values, and the JSON flag. Options keep the order in which they were typed, and a missing value
 * is an error naming the option.
 */
#include "daemon/cli/args.h"

#include <gtest/gtest.h>

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

TEST(CliArgs, SplitsPositionalWordsAndOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> positional;
    Options options;
    bool json;
  };
  // The JSON flag is set by the word's presence alone: after --text, "--json" is both the option's
  // value and the flag. On its own it takes no value and is not listed among the options.
  const Case cases[] = {
      {{"rm", "abc"}, {"rm", "abc"}, {}, false},
      {{"list", "--app", "Safari", "--json"}, {"list"}, {{"--app", "Safari"}}, true},
      {{"history", "-n", "5", "--file", "packs/a.yml"}, {"history"}, {{"-n", "5"}, {"--file", "packs/a.yml"}}, false},
      // an option takes the next word whatever it is, --json included
      {{"set", "k", "--text", "--json"}, {"set", "k"}, {{"--text", "--json"}}, true},
      {{"set", "k", "--text", "-"}, {"set", "k"}, {{"--text", "-"}}, false},
      // a lone dash and one-dash words other than -n are positional
      {{"add", "-", "-x"}, {"add", "-", "-x"}, {}, false},
      // --config and its value are dropped
      {{"list", "--config", "~/x.yml", "--app", "a"}, {"list"}, {{"--app", "a"}}, false},
  };
  for (const auto& c : cases) {
    auto got = cli::parse_args(c.args);
    // Must stop the test here, as the lines below read the value, which a failed parse does not
    // have.
    ASSERT_TRUE(got.ok()) << c.args[0];
    EXPECT_EQ(got->positional, c.positional) << c.args[0];
    EXPECT_EQ(got->options, c.options) << c.args[0];
    EXPECT_EQ(got->json, c.json) << c.args[0];
  }
}

TEST(CliArgs, OptionWithoutValueFails) {
  struct Case { std::vector<std::string> args; std::string error; };
  // Only the last word can lack a value, because an option accepts whatever follows it.
  const Case cases[] = {
      {{"list", "-n"}, "-n needs a value"},
      {{"list", "--json", "--app"}, "--app needs a value"},
      {{"set", "k", "--text"}, "--text needs a value"},
      {{"add", "--"}, "-- needs a value"},  // "--" is an option too
  };
  for (const auto& c : cases) {
    auto got = cli::parse_args(c.args);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.error);
  }
}

}  // namespace
