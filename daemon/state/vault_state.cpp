/*
 * Keeps the daemon's open vault as a shared pointer under one mutex, where null means locked.
 * Reloading compares the file with the stored key and opens, closes or keeps the vault; the other
 * functions query it, replace it or wrap it for a reader. Readers share ownership, so replacing
 * the vault does not pull it away from one in use.
 */
#include "daemon/state/vault_state.h"

#include <sys/stat.h>

#include "core/sys/file.h"
#include "core/vault/file.h"
#include "core/vault/key_store.h"
#include "core/vault/secret_provider.h"
#include "daemon/state/state.h"
#include "daemon/config/vault_file.h"

namespace state {

// Holds the vault mutex from the first look to the last, so `set_vault` cannot slip in between and
// be overwritten by an older finding. Unknown is the starting outcome, and each failure that
// proves nothing about a lock leaves it so.
bool reload_vault() {
  State& state = get();
  const std::filesystem::path path = cli::vault_path(state.config_path);
  const std::string account = vault::key_store_account(path);
  std::lock_guard lock(state.vault.mutex);
  const bool was_open = state.vault.value != nullptr;

  enum class Outcome { Open, Locked, Unknown } outcome = Outcome::Unknown;
  std::shared_ptr<const vault::Vault> opened;
  if (auto text = sys::read_file(path.string(), vault::kMaxFileBytes)) {
    if (auto file = vault::parse_file(*text)) {
      auto key = state.key_store->get(account);
      if (!key) {
        // The key store could not be asked: nothing is known about a lock.
      } else if (!*key) {
        outcome = Outcome::Locked;  // no key kept: locked, also from another process
      } else if (auto vault = vault::open_with_key(std::move(*file), (*key)->span())) {
        // Set before the vault is moved into a shared const object, after which it can no longer
        // change.
        vault::set_path(*vault, path);
        opened = std::make_shared<const vault::Vault>(std::move(*vault));
        outcome = Outcome::Open;
      } else {
        state.key_store->remove(account);  // a stale key is forgotten
        outcome = Outcome::Locked;
      }
    }
  }
  struct stat st{};
  // Separates a missing file, which locks, from one that exists but could not be read or parsed,
  // which keeps the current vault.
  if (outcome == Outcome::Unknown && ::stat(path.c_str(), &st) != 0) outcome = Outcome::Locked;  // the file is gone
  if (outcome == Outcome::Open) state.vault.value = std::move(opened);
  if (outcome == Outcome::Locked) state.vault.value.reset();
  // Opening again over an open vault gives false, although the object was replaced.
  return was_open != (state.vault.value != nullptr);
}

bool vault_unlocked() {
  State& state = get();
  std::lock_guard lock(state.vault.mutex);
  return state.vault.value != nullptr;
}

void set_vault(std::shared_ptr<const vault::Vault> vault) {
  State& state = get();
  std::lock_guard lock(state.vault.mutex);
  state.vault.value = std::move(vault);
}

std::shared_ptr<const template_::SecretProvider> open_secrets() {
  State& state = get();
  std::lock_guard lock(state.vault.mutex);
  if (!state.vault.value) return nullptr;
  return std::make_shared<const vault::VaultSecrets>(state.vault.value);
}

}  // namespace state
