// The vault commands: `secret set|rm|ls` (also spelled `password`), `unlock` and `lock`. Values
// are only ever read from hidden prompts; output, history entries and the vault file carry names,
// never values. The running daemon is not contacted: it sees the changed vault file through its
// configuration watcher and reopens the vault with the kept key, and it finds the key gone after
// `lock` at its next reload or secret chord.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/sys/lock.h"
#include "core/vault/file.h"
#include "core/vault/key_store.h"
#include "core/vault/vault.h"
#include "daemon/cli/prompt.h"

namespace cli {

// What a vault command talks to: the key store, the hidden prompt, standard output and error.
struct VaultIo {
  vault::KeyStore& keys;
  Prompt& prompt;
  std::ostream& out;
  std::ostream& err;
};

// The configuration path with its file name replaced by `secrets.qmv`.
std::filesystem::path vault_path(const std::string& config_path);

// The vault file's record, nothing when the file does not exist, or the message to show.
qm::Result<std::optional<vault::VaultFile>> read_vault_file(const std::filesystem::path& path);

// The vault of the configuration, open and with its path set: opened with the kept key, else with
// the passphrase, or created (with its prompts and recovery key, its key kept) when there is none
// yet. A new vault is not written here; the command that changes an entry saves it.
qm::Result<vault::Vault> open_or_create_vault(const std::string& config_path, VaultIo& io);

// The vault's exclusive lock ("secrets.qmv.lock"), taken by `secret set` and `secret rm` once
// every prompt is answered and held while they read the vault again, change it, save it and write
// its history entry: concurrent changes each keep the others', and a command waiting for its user
// holds up nobody. Fails with "{vault}: cannot lock: {system error}".
qm::Result<sys::FileLock> lock_vault(const std::string& config_path);

// Value-free history entries of the vault file (source "cli", no snapshots).
qm::Status record_vault_change(const std::string& config_path, const std::string& summary);
qm::Status record_secret_set(const std::string& config_path, const std::string& name);
qm::Status record_secret_removed(const std::string& config_path, const std::string& name);

qm::Status secret_set(const std::string& config_path, const std::string& name, VaultIo& io);
qm::Status secret_rm(const std::string& config_path, const std::string& name, VaultIo& io);
qm::Status secret_ls(const std::string& config_path, VaultIo& io);
qm::Status unlock_command(const std::string& config_path, VaultIo& io);
qm::Status lock_command(const std::string& config_path, vault::KeyStore& keys);

// The entry's dispatch for the vault commands, on the terminal and the keychain: the exit code
// (failures printed as "quillmar: {}"), or nothing when `args` is not a vault command form.
std::optional<int> run_vault_command(const std::string& config_path, const std::vector<std::string>& args);

}  // namespace cli
