/*
 * Words each kind of vault failure for display, and wraps system errors, given as an error_code or
 * an errno number, as the File kind with their text as detail.
 */
#include "core/vault/error.h"
#include "core/sys/errno_text.h"

#include <fmt/format.h>


namespace vault {

std::string describe_error(const VaultError& error) {
  switch (error.kind) {
    case VaultError::Kind::WrongPassphrase:
      return "wrong passphrase or damaged vault";
    case VaultError::Kind::NotValid:
      return fmt::format("vault file is not valid: {}", error.detail);
    case VaultError::Kind::File:
      return fmt::format("vault file: {}", error.detail);
    case VaultError::Kind::Random:
      return "random source failed";
    case VaultError::Kind::BadName:
      return fmt::format("invalid secret name '{}': use A-Z a-z 0-9 _ - .", error.detail);
  }
  // Reached only if `kind` holds a value outside the enumeration; each named kind returns above.
  return {};
}

VaultError file_error(const std::error_code& error) { return VaultError::file(error.message()); }

VaultError file_error(int errno_value) {
  return VaultError::file(sys::errno_text(errno_value));
}

}  // namespace vault
