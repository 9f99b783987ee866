/*
 * Reads the vault file, opens it with the passphrase and then stores the data key. The shared
 * State is not touched, so making the vault current is left to the caller.
 */
#include "daemon/state/unlock.h"
#include "core/sys/errno_text.h"

#include "daemon/config/vault_file.h"

namespace state {

qm::Result<vault::Vault> unlock_vault(vault::KeyStore& keys, const std::filesystem::path& vault_path,
                                      std::string_view passphrase) {
  auto file = cli::read_vault_file(vault_path);
  if (!file) return qm::fail(file.error());
  // A missing file arrives as a successful but empty result, so its error text is made here.
  if (!*file) return qm::fail(sys::errno_text(ENOENT));
  auto opened = vault::unlock_with_passphrase(std::move(**file), passphrase);
  if (!opened) return qm::fail(vault::describe_error(opened.error()));
  // If the key cannot be kept, the whole unlock fails and the opened vault is dropped.
  if (auto kept = keys.set(vault::key_store_account(vault_path), opened->key.span()); !kept) {
    return qm::fail(kept.error());
  }
  return std::move(*opened);
}

}  // namespace state
