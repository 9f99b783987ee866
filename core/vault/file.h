// The vault file `secrets.qmv`: one JSON text holding the key-derivation parameters, the salt, the
// data key wrapped under the passphrase's key, and every secret sealed on its own. No value and no
// key stands in it in the clear. The reader checks structure only; base64 texts are decoded when a
// value is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/vault/error.h"

namespace vault {

// The cap on reading the vault file: far above any real vault, far below what exhausts memory.
inline constexpr std::size_t kMaxFileBytes = 16u << 20;

struct KdfParams {
  std::uint32_t m_kib = 65536;  // memory cost in KiB
  std::uint32_t t = 3;          // passes
  std::uint32_t p = 1;          // lanes

  bool operator==(const KdfParams&) const = default;
};

// One encrypted value: base64 of the 24-byte nonce, base64 of the ciphertext and its 16-byte tag.
struct Sealed {
  std::string nonce;
  std::string ct;

  bool operator==(const Sealed&) const = default;
};

// One secret. Without `sealed` it is a tombstone: the name stays with the time of its removal and
// counts as absent everywhere.
struct Entry {
  std::int64_t updated_at = 0;  // milliseconds since the Unix epoch, growing per name
  std::optional<Sealed> sealed;

  bool operator==(const Entry&) const = default;
};

struct VaultFile {
  std::uint32_t version = 1;
  KdfParams kdf;
  std::string salt;  // base64
  Sealed wrapped_key;
  std::map<std::string, Entry> entries;  // std::string orders names byte-wise

  bool operator==(const VaultFile&) const = default;
};

// Reads a whole vault file. Every failure is NotValid with "{message} at line {} column {}".
qm::Result<VaultFile, VaultError> parse_file(std::string_view text);

// The exact text the vault is saved as: pretty JSON in field order, no final line break.
std::string file_text(const VaultFile& file);

}  // namespace vault
