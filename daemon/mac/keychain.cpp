/*
 * Reads, writes and deletes vault keys as generic-password items, with the account string telling
 * one item from another under a shared service name. The free functions do the work and turn
 * keychain status numbers into results; the KeychainStore methods only forward to them, so both
 * routes behave alike.
 */
#include "daemon/mac/keychain.h"

#include <fmt/format.h>

#include "desktop/keychain.h"

namespace mac {
namespace {

qm::Status keychain_error(int status) { return qm::fail(fmt::format("Keychain error {}", status)); }

}  // namespace

std::optional<vault::SecretBytes> keychain_get(const std::string& account) {
  std::vector<unsigned char> data;
  int status = desktop::keychain_find_generic_password(kKeychainService, account, &data);
  if (status != desktop::kSecSuccess) return std::nullopt;
  vault::SecretBytes bytes(data);
  // The plain vector is a second copy of the key, so it is wiped before it is freed.
  vault::wipe(data.data(), data.size());
  return bytes;
}

qm::Status keychain_set(const std::string& account, std::span<const unsigned char> key) {
  std::vector<unsigned char> data(key.begin(), key.end());
  // A null output asks only whether the item exists. Any status but success leads to the add,
  // whose own status is then the one reported.
  int status = desktop::keychain_find_generic_password(kKeychainService, account, nullptr);
  if (status == desktop::kSecSuccess) {
    status = desktop::keychain_modify_generic_password(kKeychainService, account, data);
  } else {
    status = desktop::keychain_add_generic_password(kKeychainService, account, data);
  }
  // Wiped before the status is looked at, so the failure return leaves no copy behind either.
  vault::wipe(data.data(), data.size());
  if (status != desktop::kSecSuccess) return keychain_error(status);
  return {};
}

qm::Status keychain_delete(const std::string& account) {
  int status = desktop::keychain_delete_generic_password(kKeychainService, account);
  if (status != desktop::kSecSuccess && status != desktop::kSecItemNotFound) return keychain_error(status);
  return {};
}

qm::Result<std::optional<vault::SecretBytes>> KeychainStore::get(const std::string& account) {
  return keychain_get(account);
}

qm::Status KeychainStore::set(const std::string& account, std::span<const unsigned char> key) {
  return keychain_set(account, key);
}

qm::Status KeychainStore::remove(const std::string& account) { return keychain_delete(account); }

}  // namespace mac
