#include "daemon/state/vault_state.h"

#include <sys/stat.h>

#include "core/sys/file.h"
#include "core/vault/file.h"
#include "core/vault/key_store.h"
#include "core/vault/secret_provider.h"
#include "daemon/state/state.h"
#include "daemon/cli/vault.h"

namespace state {

void reload_vault(config::Config& config) {
  State& state = get();
  const std::filesystem::path path = cli::vault_path(state.config_path);
  const std::string account = vault::key_store_account(path);
  std::lock_guard lock(state.vault.mutex);

  std::shared_ptr<const vault::Vault> opened;
  if (auto text = sys::read_file(path.string(), vault::kMaxFileBytes)) {
    if (auto file = vault::parse_file(*text)) {
      auto key = state.key_store->get(account);
      if (key && *key) {
        auto vault = vault::open_with_key(std::move(*file), (*key)->span());
        if (vault) {
          vault::set_path(*vault, path);
          opened = std::make_shared<const vault::Vault>(std::move(*vault));
        } else {
          state.key_store->remove(account);  // a stale key is forgotten
        }
      }
    }
  }
  if (opened) {
    state.vault.value = std::move(opened);
  } else {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) state.vault.value.reset();
    // otherwise: a vault unlocked earlier stays open
  }
  config.secret_source =
      state.vault.value ? std::make_shared<const vault::VaultSecrets>(state.vault.value) : nullptr;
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

}  // namespace state
