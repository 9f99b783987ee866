// Reading the registry listing for the Secure Input holder and the screen lock.
#include <gtest/gtest.h>

#include "daemon/doctor/ioreg.h"

namespace {

TEST(Ioreg, SecureInputPid) {
  struct Case {
    const char* listing;
    std::optional<std::int32_t> pid;
  };
  // White space, even a line break, may surround the "=", and the number ends at the first
  // character that is not a digit. 2147483648 is one more than a signed 32-bit value holds, so it
  // gives no pid instead of a wrapped one.
  const Case cases[] = {
      {"\"IOConsoleUsers\" = ({\"kCGSSessionSecureInputPID\"=812})", 812},
      {"kCGSSessionSecureInputPID\" = \n 77,", 77},
      {"kCGSSessionSecureInputPID\"=2147483648", std::nullopt},  // out of range
      {"kCGSSessionSecureInputPID\"=x1", std::nullopt},
      {"kCGSSessionSecureInputPID\" 12", std::nullopt},  // no "="
      {"\"kCGSSessionOnConsoleKey\"=Yes", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(doctor::secure_input_pid(c.listing), c.pid) << c.listing;
}

TEST(Ioreg, ConsoleLocked) {
  EXPECT_TRUE(doctor::console_locked("  {\n    \"IOConsoleLocked\" = Yes\n"));
  EXPECT_FALSE(doctor::console_locked("    \"IOConsoleLocked\" = No\n"));
  // A listing without the key counts as unlocked.
  EXPECT_FALSE(doctor::console_locked(""));
}

}  // namespace
