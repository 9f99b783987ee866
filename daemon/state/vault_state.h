// The open vault as the running daemon keeps it: reopened with the device key at every reload
// (a vault unlocked earlier stays open while its file exists), unlocked with a passphrase from the
// menu, and dropped by the menu's lock. Each published configuration carries the vault that was
// open when it was built as its secret source, so `${secret:NAME}` never locks the State.
#pragma once

#include <memory>

#include "core/config/config.h"
#include "core/vault/vault.h"

namespace state {

// Reopens the vault beside the configuration with the key store's key and sets it as `config`'s
// secret source (none when no vault is open). Never fails.
void reload_vault(config::Config& config);

bool vault_unlocked();

// Replaces the open vault (none locks it).
void set_vault(std::shared_ptr<const vault::Vault> vault);

}  // namespace state
