/*
 * Names a vault's key store item after its path and keeps keys in a map in memory. Every
 * MemoryKeyStore method holds the mutex for its whole body.
 */
#include "core/vault/key_store.h"

#include "core/text/utf8.h"

namespace vault {

// Paths that differ only in invalid bytes can map to the same account.
std::string key_store_account(const std::filesystem::path& vault_path) { return utf8::lossy(vault_path.native()); }

qm::Result<std::optional<SecretBytes>> MemoryKeyStore::get(const std::string& account) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(account);
  if (it == items_.end()) return std::optional<SecretBytes>();
  return std::optional<SecretBytes>(it->second);
}

qm::Status MemoryKeyStore::set(const std::string& account, std::span<const unsigned char> key) {
  std::lock_guard lock(mutex_);
  // Tested before the map is touched, so a forced failure leaves an earlier key in place.
  if (set_error_) return qm::fail(*set_error_);
  items_[account] = SecretBytes(key);
  return {};
}

qm::Status MemoryKeyStore::remove(const std::string& account) {
  std::lock_guard lock(mutex_);
  items_.erase(account);
  return {};
}

void MemoryKeyStore::fail_set_with(std::optional<std::string> message) {
  std::lock_guard lock(mutex_);
  set_error_ = std::move(message);
}

std::size_t MemoryKeyStore::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace vault
