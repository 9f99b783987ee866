/*
 * Folds the files' contents into one 64-bit SipHash value. Each file is read whole and passed to
 * the hasher, which gathers bytes into 8-byte words and mixes each full word into four state
 * variables. The leftover bytes go in at finish, so the result depends on the byte sequence and
 * not on how it was split between writes.
 */
#include "daemon/config/fingerprint.h"

#include <cstring>

#include "core/sys/file.h"

namespace state {
namespace {

// The largest file the configuration consists of (the vault's cap); a larger one counts as empty.
constexpr std::size_t kMaxTrackedBytes = std::size_t{16} << 20;

// SipHash with one compression and three finalisation rounds, fed incrementally.
class SipHasher13 {
 public:
  void write(std::string_view bytes) {
    for (unsigned char b : bytes) {
      tail_ |= static_cast<std::uint64_t>(b) << (8 * ntail_);
      ++length_;
      if (++ntail_ == 8) {
        compress(tail_);
        tail_ = 0;
        ntail_ = 0;
      }
    }
  }

  // Changes the state, so it is called once, after the last write.
  std::uint64_t finish() {
    // At most 7 bytes are pending, so the top byte is free for the length: after 10 bytes, two sit
    // in bits 0-15 and 10 in bits 56-63.
    std::uint64_t last = tail_ | (static_cast<std::uint64_t>(length_ & 0xff) << 56);
    compress(last);
    v2_ ^= 0xff;
    for (int i = 0; i < 3; ++i) round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  void round() {
    v0_ += v1_; v1_ = rotl(v1_, 13); v1_ ^= v0_; v0_ = rotl(v0_, 32);
    v2_ += v3_; v3_ = rotl(v3_, 16); v3_ ^= v2_;
    v0_ += v3_; v3_ = rotl(v3_, 21); v3_ ^= v0_;
    v2_ += v1_; v1_ = rotl(v1_, 17); v1_ ^= v2_; v2_ = rotl(v2_, 32);
  }
  void compress(std::uint64_t m) {
    v3_ ^= m;
    round();
    v0_ ^= m;
  }

  // The keys are 0, so the state starts as the bare constants.
  std::uint64_t v0_ = 0x736f6d6570736575ULL;
  std::uint64_t v1_ = 0x646f72616e646f6dULL;
  std::uint64_t v2_ = 0x6c7967656e657261ULL;
  std::uint64_t v3_ = 0x7465646279746573ULL;
  std::uint64_t tail_ = 0;
  int ntail_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace

std::uint64_t siphash13(std::string_view bytes) {
  SipHasher13 h;
  h.write(bytes);
  return h.finish();
}

std::uint64_t fingerprint_files(const std::vector<std::filesystem::path>& files) {
  SipHasher13 h;
  for (const auto& file : files) {
    auto bytes = sys::read_file(file.string(), kMaxTrackedBytes);
    std::string content = bytes ? std::move(bytes).value() : std::string();
    char length[8];
    std::uint64_t n = content.size();
    for (int i = 0; i < 8; ++i) length[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    // The length marks where each file ends: without it, "ab" then "c" would hash like "a" then
    // "bc".
    h.write(std::string_view(length, 8));
    h.write(content);
  }
  return h.finish();
}

}  // namespace state
