// The vault's failures. Every vault operation that can fail gives one of these; callers show its
// text (describe_error) and keep whatever they held before.
#pragma once

#include <string>
#include <system_error>

namespace vault {

struct VaultError {
  enum class Kind {
    WrongPassphrase,  // nothing carried
    NotValid,         // what is wrong with the file
    File,             // the system's error text
    Random,           // nothing carried
    BadName,          // the refused name
  };
  Kind kind;
  std::string detail;

  static VaultError wrong_passphrase() { return {Kind::WrongPassphrase, {}}; }
  static VaultError not_valid(std::string what) { return {Kind::NotValid, std::move(what)}; }
  static VaultError file(std::string what) { return {Kind::File, std::move(what)}; }
  static VaultError random() { return {Kind::Random, {}}; }
  static VaultError bad_name(std::string name) { return {Kind::BadName, std::move(name)}; }

  bool operator==(const VaultError&) const = default;
};

std::string describe_error(const VaultError& error);

// A failed file operation as File(its text).
VaultError file_error(const std::error_code& error);
VaultError file_error(int errno_value);

}  // namespace vault
