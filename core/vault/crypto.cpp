/*
 * Derives a 32-byte key from a passphrase and encrypts or decrypts single values under such a key.
 * seal draws its nonce through random_bytes and returns nonce and ciphertext as base64;
 * open_sealed undoes those steps and succeeds only with the same key and associated data. Both
 * initialise libsodium before using its cipher, while derive_key goes straight to Argon2. Failures
 * come back as VaultError values, so callers can tell malformed input from a tag that did not
 * verify.
 */
#include "core/vault/crypto.h"

#include <argon2.h>
#include <fmt/format.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/vault/base64.h"

namespace vault {
namespace {

constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Stops the build if libsodium's sizes stop matching the stored format or DataKey, whose raw
// pointer is passed on without a length.
static_assert(kNonceSize == 24 && kTagSize == 16 && crypto_aead_xchacha20poly1305_ietf_KEYBYTES == DataKey::kSize);

// Argon2 takes 32-bit lengths. Checking against this first keeps the narrowing casts in derive_key
// from cutting a length short.
constexpr std::uint64_t kMaxLength = 0xFFFFFFFFu;
constexpr std::uint32_t kMaxLanes = (1u << 24) - 1;

// sodium_init gives 0 the first time, 1 when already done and a negative value on failure, so
// calling this before every operation is fine.
bool sodium_ready() { return sodium_init() >= 0; }

}  // namespace

qm::Result<void, VaultError> random_bytes(std::span<unsigned char> out) {
  // getentropy gives at most 256 bytes a call.
  for (std::size_t done = 0; done < out.size();) {
    // A request for 600 bytes is served as 256, 256 and 88; an empty span makes no call and
    // succeeds.
    std::size_t n = std::min<std::size_t>(256, out.size() - done);
    if (getentropy(out.data() + done, n) != 0) return qm::fail(VaultError::random());
    done += n;
  }
  return {};
}

qm::Result<DataKey, VaultError> derive_key(std::string_view passphrase, std::span<const unsigned char> salt,
                                            const KdfParams& params) {
  // The product is taken in 64 bits because p = 2^29 times 8 would wrap to 0 in 32 bits and pass.
  // p = 0 gets through here and is refused below with its own message.
  if (params.m_kib < 8 || std::uint64_t{params.m_kib} < 8 * std::uint64_t{params.p}) {
    return qm::fail(VaultError::not_valid("memory cost is too small"));
  }
  if (params.t == 0) return qm::fail(VaultError::not_valid("time cost is too small"));
  if (params.p == 0) return qm::fail(VaultError::not_valid("not enough threads"));
  if (params.p > kMaxLanes) return qm::fail(VaultError::not_valid("too many threads"));
  if (passphrase.size() > kMaxLength) return qm::fail(VaultError::not_valid("password is too long"));
  if (salt.size() < 8) return qm::fail(VaultError::not_valid("salt is too short"));
  if (salt.size() > kMaxLength) return qm::fail(VaultError::not_valid("salt is too long"));

  DataKey key;
  // Value-initialised so that the fields not set below, such as Argon2's optional secret,
  // associated data and allocator callbacks, stay null.
  argon2_context ctx{};
  ctx.out = key.data();
  ctx.outlen = DataKey::kSize;
  // Argon2 takes non-const pointers but only reads these (no clear-password flag is set).
  ctx.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(passphrase.data()));
  ctx.pwdlen = static_cast<std::uint32_t>(passphrase.size());
  ctx.salt = const_cast<std::uint8_t*>(salt.data());
  ctx.saltlen = static_cast<std::uint32_t>(salt.size());
  ctx.t_cost = params.t;
  ctx.m_cost = params.m_kib;
  ctx.lanes = params.p;
  // The lanes are computed one after another on the calling thread: the result is the same as
  // with one thread per lane, and a file cannot make the program start millions of threads.
  ctx.threads = 1;
  ctx.version = ARGON2_VERSION_13;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  int rc = argon2_ctx(&ctx, Argon2_id);
  // Handled apart from the other codes so that the message can state the requested amount.
  if (rc == ARGON2_MEMORY_ALLOCATION_ERROR) {
    return qm::fail(VaultError::not_valid(
        fmt::format("memory cost of {} KiB is more than this machine can provide", params.m_kib)));
  }
  if (rc != ARGON2_OK) return qm::fail(VaultError::not_valid(argon2_error_message(rc)));
  return key;
}

qm::Result<Sealed, VaultError> seal(const DataKey& key, std::span<const unsigned char> associated,
                                    std::span<const unsigned char> plaintext) {
  if (!sodium_ready()) return qm::fail(VaultError::random());
  // The nonce must be new for every call: repeating one under the same key would break the
  // cipher's secrecy and its tag. It also makes equal plaintexts seal to different texts.
  std::array<unsigned char, kNonceSize> nonce{};
  if (auto r = random_bytes(nonce); !r) return qm::fail(r.error());
  // The tag is appended to the ciphertext, so an empty plaintext still yields 16 bytes.
  std::vector<unsigned char> ct(plaintext.size() + kTagSize);
  DataKey working = key;
  unsigned long long ct_len = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(ct.data(), &ct_len, plaintext.data(), plaintext.size(),
                                             associated.data(), associated.size(), nullptr, nonce.data(),
                                             working.data());
  ct.resize(static_cast<std::size_t>(ct_len));
  return Sealed{base64_encode(nonce), base64_encode(ct)};
}

qm::Result<SecretBytes, VaultError> open_sealed(const DataKey& key, std::span<const unsigned char> associated,
                                                const Sealed& sealed) {
  auto nonce = base64_decode(sealed.nonce);
  if (!nonce) return qm::fail(VaultError::not_valid(nonce.error()));
  if (nonce->size() != kNonceSize) return qm::fail(VaultError::not_valid("bad nonce"));
  auto ct = base64_decode(sealed.ct);
  if (!ct) return qm::fail(VaultError::not_valid(ct.error()));
  // Too short to hold a tag, so it cannot verify. The check also keeps the subtraction that sizes
  // `plain` below from wrapping around.
  if (ct->size() < kTagSize) return qm::fail(VaultError::wrong_passphrase());
  if (!sodium_ready()) return qm::fail(VaultError::random());
  SecretBytes plain(ct->size() - kTagSize);
  DataKey working = key;
  unsigned long long plain_len = 0;
  // The tag is compared in constant time inside libsodium.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_len, nullptr, ct->data(), ct->size(),
                                                 associated.data(), associated.size(), nonce->data(),
                                                 working.data()) != 0) {
    // A wrong key, different associated data and altered ciphertext all end here, because the tag
    // check cannot tell them apart.
    return qm::fail(VaultError::wrong_passphrase());
  }
  plain.truncate(static_cast<std::size_t>(plain_len));
  return plain;
}

}  // namespace vault
