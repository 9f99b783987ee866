// The open vault as the running daemon keeps it. Whether secrets are open is the daemon's state,
// not a configuration's: a chord reads the vault that is open when it fires, so a lock holds
// whatever configuration is running, also one kept after a failed reload. The vault is opened with
// the kept device key at start and at every reload, unlocked with a passphrase from the menu and
// dropped by the menu's lock. A lock from the command line only removes the kept key; the daemon
// notices at its next reload or before the next chord that reads a secret, whichever comes first.
#pragma once

#include <memory>

#include "core/template/secret_provider.h"
#include "core/vault/vault.h"

namespace state {

// Brings the open vault in line with the vault file and the kept key: opened with the kept key;
// closed when the file is gone, when no key is kept any more, or when the kept key does not open
// the file (that stale key is forgotten); left as it is when the file or the key store cannot be
// read. Gives whether the vault went from open to closed or back. Never fails.
bool reload_vault();

bool vault_unlocked();

// Replaces the open vault (none locks it).
void set_vault(std::shared_ptr<const vault::Vault> vault);

// What `${secret:NAME}` reads: the vault open now, none while locked. The handle keeps that vault
// for as long as it is held (one chord).
std::shared_ptr<const template_::SecretProvider> open_secrets();

}  // namespace state
