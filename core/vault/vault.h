// An open vault: the file record, where it is saved, and the data key in the clear. The data key is
// random; the passphrase only wraps it (through Argon2id), and every secret is sealed on its own
// under it, bound to its name. A Vault is changed only by the command that opened it; the daemon
// shares it read-only, and its key is zeroed when it is dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/vault/crypto.h"
#include "core/vault/error.h"
#include "core/vault/file.h"

namespace vault {

struct Vault {
  VaultFile file;
  std::optional<std::filesystem::path> path;  // where save writes; none until set_path
  DataKey key;  // declared last so it is cleared before the rest is freed

  Vault(VaultFile f, DataKey k) : file(std::move(f)), key(k) {}
  Vault(Vault&&) = default;
  Vault& operator=(Vault&&) = default;
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;
};

// Associated data of the wrapped data key: binds it to its role and to this file format.
inline constexpr std::string_view kWrappedKeyLabel = "quillmar vault key v1";
static_assert(kWrappedKeyLabel.size() == 21);

// A new vault (16-byte salt, random data key, Argon2id 64 MiB, 3 passes, 1 lane), not yet saved.
qm::Result<Vault, VaultError> create(std::string_view passphrase);

qm::Result<Vault, VaultError> unlock_with_passphrase(VaultFile file, std::string_view passphrase);

// Accepts a candidate key (from the key store) only when it opens the first sealed entry. A vault
// without any sealed entry offers nothing to test the key against, so it is refused as
// WrongPassphrase: sealing under an unverified key could make the new secret unreadable.
qm::Result<Vault, VaultError> open_with_key(VaultFile file, std::span<const unsigned char> key);

void set_path(Vault& vault, std::filesystem::path path);

// The data key as 16 groups of 4 lower-case hex digits joined by "-" (79 characters).
std::string recovery_key(const Vault& vault);

// The updated_at for a write of `name`: now, but always past the name's previous time.
std::int64_t next_updated_at(const std::map<std::string, Entry>& entries, std::string_view name);
std::int64_t next_updated_at(const std::map<std::string, Entry>& entries, std::string_view name, std::int64_t now_ms);

// 1 to 128 characters, each an ASCII letter or digit, "_", "-" or ".".
bool is_valid_name(std::string_view name);

// The secret's text, or the message saying why it cannot be given.
qm::Result<std::string> lookup_secret(const Vault& vault, std::string_view name);

// Replaces the file at the vault's path with the record (0600; a symbolic link stays and the file it
// leads to is written).
qm::Result<void, VaultError> save(const Vault& vault);

}  // namespace vault
