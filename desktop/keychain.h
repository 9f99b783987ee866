// The keychain's generic-password items, as the desktop gives them to the program: items of
// (service, account, password data), found, added, modified and deleted by service and account,
// with the keychain's status codes. Persisted per user in one 0600 file inside a 0700 folder:
// keychain.json in the desktop folder ($QUILLMAR_DESKTOP, else ~/.quillmar-desktop). The data is
// protected by those file permissions only, not encrypted.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

inline constexpr int kSecSuccess = 0;
inline constexpr int kSecItemNotFound = -25300;
inline constexpr int kSecDuplicateItem = -25299;
inline constexpr int kSecIO = -36;  // the keychain file could not be read or written

// Where the items are kept.
std::filesystem::path keychain_path();

// Copies the item's data into `data` (when not null); kSecItemNotFound when there is none.
int keychain_find_generic_password(std::string_view service, std::string_view account, std::vector<unsigned char>* data);
// kSecDuplicateItem when the item already exists.
int keychain_add_generic_password(std::string_view service, std::string_view account,
                                  const std::vector<unsigned char>& data);
// Replaces the data of an existing item; kSecItemNotFound when there is none.
int keychain_modify_generic_password(std::string_view service, std::string_view account,
                                     const std::vector<unsigned char>& data);
int keychain_delete_generic_password(std::string_view service, std::string_view account);

// The items' service and account names, never their data (the control tool lists them).
struct KeychainItemName {
  std::string service;
  std::string account;
  bool operator==(const KeychainItemName&) const = default;
};
int keychain_list(std::vector<KeychainItemName>* names);

// While failing, every operation gives kSecIO, as a keychain that cannot be read does. Kept in the
// desktop folder (the file keychain-fail), so that the control tool sets it for every process.
bool keychain_failing();
bool set_keychain_failing(bool failing);

}  // namespace desktop
