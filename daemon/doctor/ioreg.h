// Reading the system registry listing (`ioreg`) for the two answers the Doctor and the self-test
// need: which process holds Secure Input, and whether the login screen is locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace doctor {

// The digits after the first "kCGSSessionSecureInputPID", its "=" and white space, as a signed
// 32-bit number; none when a part is missing or the number is out of range.
std::optional<std::int32_t> secure_input_pid(std::string_view listing);

// Whether the listing says "IOConsoleLocked" = Yes.
bool console_locked(std::string_view listing);

}  // namespace doctor
