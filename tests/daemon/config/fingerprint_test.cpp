#include "daemon/config/fingerprint.h"

#include <gtest/gtest.h>

#include "tests/support/daemon.h"

namespace {

// Reference values from an independent SipHash-1-3 (keys 0), itself checked against the
// published SipHash-2-4 vector.
TEST(Fingerprint, SipHash13WithZeroKeys) {
  EXPECT_EQ(state::siphash13(""), 0xd1fba762150c532cULL);
  EXPECT_EQ(state::siphash13("hello world, sip"), 0x7fc0b9d0d55312c4ULL);
}

TEST(Fingerprint, LengthsAndBytesOfEveryFileInOrder) {
  qmtest::TempDir dir;
  std::string a = dir.write("a.yml", "version: 1\n");
  std::string missing = dir / "secrets.qmv";
  EXPECT_EQ(state::fingerprint_files({a, missing}), 0x2051d3e4c9751b1bULL);

  // The length prefix tells "ab"+"c" from "a"+"bc"; an unreadable file counts as empty.
  std::string x = dir.write("x", "ab"), y = dir.write("y", "c");
  auto split1 = state::fingerprint_files({x, y});
  dir.write("x", "a");
  dir.write("y", "bc");
  EXPECT_NE(state::fingerprint_files({x, y}), split1);
  std::string folder = dir.mkdir("folder");
  std::string empty = dir.write("empty", "");
  EXPECT_EQ(state::fingerprint_files({folder}), state::fingerprint_files({empty}));
  EXPECT_NE(state::fingerprint_files({}), state::fingerprint_files({empty}));
}

}  // namespace
