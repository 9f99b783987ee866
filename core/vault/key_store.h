// The per-device store of vault data keys: once a vault has been unlocked on this machine, its key
// is kept here so that the daemon and the vault commands open it without asking for the passphrase.
// One item per vault file; the account is the vault file's path as text. What `get` gives is only
// a candidate: callers pass it through vault::open_with_key, which refuses a key that does not fit.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "core/result.h"
#include "core/vault/secret_bytes.h"

namespace vault {

class KeyStore {
 public:
  virtual ~KeyStore() = default;

  // The stored bytes, nothing when the account has no item, or an error text.
  virtual qm::Result<std::optional<SecretBytes>> get(const std::string& account) = 0;
  virtual qm::Status set(const std::string& account, std::span<const unsigned char> key) = 0;
  // Succeeds also when there was nothing to remove.
  virtual qm::Status remove(const std::string& account) = 0;
};

// The account of a vault file: its path as text, bytes that are not UTF-8 replaced by U+FFFD.
std::string key_store_account(const std::filesystem::path& vault_path);

// A key store that lives as long as the process, for tests and for runs without a keychain.
class MemoryKeyStore final : public KeyStore {
 public:
  qm::Result<std::optional<SecretBytes>> get(const std::string& account) override;
  qm::Status set(const std::string& account, std::span<const unsigned char> key) override;
  qm::Status remove(const std::string& account) override;

  // While set, every `set` fails with this text and stores nothing.
  void fail_set_with(std::optional<std::string> message);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, SecretBytes> items_;
  std::optional<std::string> set_error_;
};

}  // namespace vault
