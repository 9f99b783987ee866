// Table rows for black-box tests of the configuration commands: a command line and the whole
// standard output, standard error and exit code it must give. "{dir}" in any of the texts stands
// for the test's home folder, where the configuration lives.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/daemon.h"

namespace cli_test {

struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int code = 0;
};

inline std::string with_dir(std::string text, const std::string& dir) {
  for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + dir.size()))
    text.replace(at, 5, dir);
  return text;
}

inline std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) out += (out.empty() ? "" : " ") + arg;
  return out;
}

class CommandTest : public qmtest::DaemonTest {
 protected:
  void expect(const Case& c) const {
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(with_dir(arg, home.path()));
    qmtest::Outcome got = run(args);
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(got.out, with_dir(c.out, home.path()));
    EXPECT_EQ(got.err, with_dir(c.err, home.path()));
    EXPECT_EQ(got.code, c.code);
  }
  void expect_all(const std::vector<Case>& cases) const {
    for (const Case& c : cases) expect(c);
  }
  std::string file(const std::string& rel) const { return qmtest::read_file(home / rel); }
};

}  // namespace cli_test
