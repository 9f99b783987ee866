// Unlocking a vault with its passphrase and keeping its data key on this device: shared by the
// `unlock` command and the menu's unlock.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"
#include "core/vault/key_store.h"
#include "core/vault/vault.h"

namespace state {

// Reads and parses the vault file, unlocks it with the passphrase and stores its data key under
// the vault path's account. Gives the open Vault (without a path) or the message to show.
qm::Result<vault::Vault> unlock_vault(vault::KeyStore& keys, const std::filesystem::path& vault_path,
                                      std::string_view passphrase);

}  // namespace state
