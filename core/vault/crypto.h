// The vault's cryptography: random bytes from the system, Argon2id to turn a passphrase into a
// key-encryption key, and XChaCha20-Poly1305 to seal each value under a 32-byte key bound to its
// associated data (a secret's name, or the wrapped-key label).
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "core/result.h"
#include "core/vault/error.h"
#include "core/vault/file.h"
#include "core/vault/secret_bytes.h"

namespace vault {

// A 32-byte symmetric key (the data key or a key-encryption key), zeroed when dropped.
class DataKey {
 public:
  static constexpr std::size_t kSize = 32;

  DataKey() { bytes_.fill(0); }
  explicit DataKey(std::span<const unsigned char, kSize> bytes) { std::copy(bytes.begin(), bytes.end(), bytes_.begin()); }
  DataKey(const DataKey&) = default;
  DataKey& operator=(const DataKey&) = default;
  ~DataKey() { wipe(bytes_.data(), bytes_.size()); }

  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  std::span<const unsigned char, kSize> span() const { return bytes_; }
  bool operator==(const DataKey&) const = default;

 private:
  std::array<unsigned char, kSize> bytes_;
};

// Fills `out` from getentropy; any failure is Random.
qm::Result<void, VaultError> random_bytes(std::span<unsigned char> out);

// Argon2id (version 0x13) with a 32-byte output. The parameters are checked first, with the
// wording of Argon2's own checks, as NotValid.
qm::Result<DataKey, VaultError> derive_key(std::string_view passphrase, std::span<const unsigned char> salt,
                                            const KdfParams& params);

// Seals `plaintext` under `key` with a fresh random nonce.
qm::Result<Sealed, VaultError> seal(const DataKey& key, std::span<const unsigned char> associated,
                                    std::span<const unsigned char> plaintext);

// Opens a sealed value: NotValid for undecodable fields or a nonce that is not 24 bytes,
// WrongPassphrase when the tag does not verify under this key and associated data.
qm::Result<SecretBytes, VaultError> open_sealed(const DataKey& key, std::span<const unsigned char> associated,
                                                const Sealed& sealed);

}  // namespace vault
