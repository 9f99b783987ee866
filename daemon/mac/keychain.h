// The key store on the user's keychain: one generic-password item of service
// "com.halvern.quillmar.vault" per vault file, its data the 32 raw bytes of the data key.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "core/vault/key_store.h"

namespace mac {

inline constexpr std::string_view kKeychainService = "com.halvern.quillmar.vault";

// The item's bytes, or nothing when there is none; a keychain failure reads as a missing item.
std::optional<vault::SecretBytes> keychain_get(const std::string& account);
// Adds the item or replaces its data; fails with "Keychain error {status}".
qm::Status keychain_set(const std::string& account, std::span<const unsigned char> key);
// Removes the item; a missing item is success, any other keychain failure is reported so that
// `lock` never claims to have forgotten a key that is still there.
qm::Status keychain_delete(const std::string& account);

class KeychainStore final : public vault::KeyStore {
 public:
  qm::Result<std::optional<vault::SecretBytes>> get(const std::string& account) override;
  qm::Status set(const std::string& account, std::span<const unsigned char> key) override;
  qm::Status remove(const std::string& account) override;
};

}  // namespace mac
