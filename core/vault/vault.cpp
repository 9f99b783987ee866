/*
 * Creates, opens, reads and saves vaults built around one random data key, which goes into the
 * record only wrapped under a passphrase-derived key. Both ways of opening a record end in
 * open_checked, which tries the key on a sealed entry before a Vault is handed out. Each entry is
 * opened with its name as associated data, so sealed bytes moved under another name do not open. A
 * vault has no path when it is created or opened, so set_path comes before save.
 */
#include "core/vault/vault.h"

#include <fmt/format.h>

#include <chrono>
#include <limits>

#include "core/sys/replace.h"
#include "core/text/utf8.h"
#include "core/vault/base64.h"

namespace vault {
namespace {

// Tries the key on the first sealed entry. `untested_ok`: the key was already authenticated
// (it came out of wrapped_key), so a vault without sealed entries is fine.
qm::Result<Vault, VaultError> open_checked(VaultFile file, std::span<const unsigned char> key, bool untested_ok) {
  // Must come before first<kSize>(), which requires at least that many bytes; a candidate key can
  // arrive with another length.
  if (key.size() != DataKey::kSize) return qm::fail(VaultError::wrong_passphrase());
  Vault vault(std::move(file), DataKey(key.first<DataKey::kSize>()));
  for (const auto& [name, entry] : vault.file.entries) {
    // Entries without a sealed value cannot test the key. The loop returns at the first sealed one
    // in name order, so damage in a later entry shows only when that entry is looked up.
    if (!entry.sealed) continue;
    auto plain = open_sealed(vault.key, bytes_of(name), *entry.sealed);
    if (!plain) return qm::fail(plain.error());
    return vault;
  }
  if (untested_ok) return vault;
  return qm::fail(VaultError::wrong_passphrase());
}

}  // namespace

qm::Result<Vault, VaultError> create(std::string_view passphrase) {
  std::array<unsigned char, 16> salt{};
  if (auto r = random_bytes(salt); !r) return qm::fail(r.error());
  DataKey data_key;
  if (auto r = random_bytes({data_key.data(), DataKey::kSize}); !r) return qm::fail(r.error());
  VaultFile file;
  file.version = 1;
  file.kdf = KdfParams{65536, 3, 1};
  auto kek = derive_key(passphrase, salt, file.kdf);
  if (!kek) return qm::fail(kek.error());
  // unlock_with_passphrase has to pass this same label, since opening authenticates it; changing
  // it locks out existing files.
  auto wrapped = seal(*kek, bytes_of(kWrappedKeyLabel), data_key.span());
  if (!wrapped) return qm::fail(wrapped.error());
  file.salt = base64_encode(salt);
  file.wrapped_key = std::move(*wrapped);
  return Vault(std::move(file), data_key);
}

qm::Result<Vault, VaultError> unlock_with_passphrase(VaultFile file, std::string_view passphrase) {
  auto salt = base64_decode(file.salt);
  if (!salt) return qm::fail(VaultError::not_valid(salt.error()));
  // The costs come from the record, not from the constants in create, because the same costs are
  // needed to derive the same wrapping key.
  auto kek = derive_key(passphrase, salt->span(), file.kdf);
  if (!kek) return qm::fail(kek.error());
  auto data_key = open_sealed(*kek, bytes_of(kWrappedKeyLabel), file.wrapped_key);
  if (!data_key) return qm::fail(data_key.error());
  return open_checked(std::move(file), data_key->span(), true);
}

qm::Result<Vault, VaultError> open_with_key(VaultFile file, std::span<const unsigned char> key) {
  return open_checked(std::move(file), key, false);
}

void set_path(Vault& vault, std::filesystem::path path) { vault.path = std::move(path); }

std::string recovery_key(const Vault& vault) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(79);
  for (std::size_t i = 0; i < DataKey::kSize; ++i) {
    // A dash goes before every even byte but the first: 32 bytes give 64 digits and 15 dashes, 79
    // characters.
    if (i != 0 && i % 2 == 0) out += '-';
    out += kHex[vault.key.data()[i] >> 4];
    out += kHex[vault.key.data()[i] & 15];
  }
  return out;
}

std::int64_t next_updated_at(const std::map<std::string, Entry>& entries, std::string_view name, std::int64_t now_ms) {
  auto it = entries.find(std::string(name));
  if (it == entries.end()) return now_ms;
  std::int64_t previous = it->second.updated_at;
  // Adding 1 to the largest value would overflow, so there the time stays put. Otherwise, with a
  // previous time of 1000, a clock at 900 gives 1001 and a clock at 5000 gives 5000.
  std::int64_t after = previous == std::numeric_limits<std::int64_t>::max() ? previous : previous + 1;
  return std::max(now_ms, after);
}

std::int64_t next_updated_at(const std::map<std::string, Entry>& entries, std::string_view name) {
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return next_updated_at(entries, name, static_cast<std::int64_t>(now.count()));
}

bool is_valid_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.';
    if (!ok) return false;
  }
  return true;
}

qm::Result<std::string> lookup_secret(const Vault& vault, std::string_view name) {
  auto it = vault.file.entries.find(std::string(name));
  // A name that is absent and an entry that holds no sealed value get the same message.
  if (it == vault.file.entries.end() || !it->second.sealed) {
    return qm::fail(fmt::format("secret {} is not in the vault", name));
  }
  auto plain = open_sealed(vault.key, bytes_of(name), *it->second.sealed);
  if (!plain) return qm::fail(describe_error(plain.error()));
  // Sealed values are plain bytes, while callers get text, so the encoding is checked after
  // decryption.
  if (!utf8::is_valid(plain->view())) return qm::fail(describe_error(VaultError::not_valid("value is not UTF-8")));
  return std::string(plain->view());
}

qm::Result<void, VaultError> save(const Vault& vault) {
  if (!vault.path) return qm::fail(VaultError::file("vault has no path"));
  std::string text = file_text(vault.file);
  // 0600 whatever an older file had: the vault is nobody else's business.
  auto replaced = sys::replace_file(vault.path->string(), text, {.new_mode = 0600, .keep_mode = false});
  if (!replaced) return qm::fail(file_error(replaced.error()));
  return {};
}

}  // namespace vault
