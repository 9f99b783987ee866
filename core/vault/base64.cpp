/*
 * Turns bytes into padded base64 text and back. Encoding packs three bytes into a 24-bit number
 * and cuts it into four 6-bit indexes into the alphabet; decoding looks symbols up in a reverse
 * table built from that same string at compile time, so the two directions cannot drift apart.
 * Decoding first walks the whole text to refuse foreign symbols, misplaced padding and bad
 * lengths. The second walk depends on that and indexes the table without checking again.
 */
#include "core/vault/base64.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace vault {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet map to -1. That includes '=', so the decoder has to deal with padding
// before it looks a byte up.
constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kTable = make_table();

std::string describe_byte(unsigned char c) {
  if (c >= 0x20 && c < 0x7f) return fmt::format("'{}'", static_cast<char>(c));
  return fmt::format("0x{:02x}", c);
}

}  // namespace

std::string base64_encode(std::span<const unsigned char> bytes) {
  std::string out;
  // Four symbols for each started group of three: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

qm::Result<SecretBytes> base64_decode(std::string_view text) {
  // Symbols are checked before the length so that a stray character is named where it stands.
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      // Padding is one or two "=" ending a group of four, after at least two symbols of it.
      std::size_t run = text.size() - i;
      bool all_pad = text.substr(i).find_first_not_of('=') == std::string_view::npos;
      // "QQ==" passes with i = 2 and a run of 2; "Q===" is refused because its run is 3.
      if (!all_pad || run > 2 || text.size() % 4 != 0 || i % 4 < 2) {
        return qm::fail(fmt::format("invalid base64 padding at offset {}", i));
      }
      break;
    }
    if (kTable[c] < 0) return qm::fail(fmt::format("invalid base64 symbol {} at offset {}", describe_byte(c), i));
  }
  if (text.size() % 4 != 0) return qm::fail(fmt::format("invalid base64 length {}", text.size()));

  // Sized for a text without padding; the final truncate drops the one or two bytes that padding
  // stands for.
  SecretBytes out(text.size() / 4 * 3);
  std::size_t o = 0;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t n = 0;
    std::size_t symbols = 4;
    for (std::size_t k = 0; k < 4; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      if (c == '=') {
        symbols = k;
        break;
      }
      n |= static_cast<std::uint32_t>(kTable[c]) << (18 - 6 * k);
    }
    // The bits of the last symbol past the final byte must be zero (RFC 4648 canonical form).
    std::uint32_t unused = symbols == 2 ? 0xffffu : symbols == 3 ? 0xffu : 0;
    // In "QR==" the R is 17, and 17 << 12 leaves 0x1000 under the 0xffff mask, so it is refused at
    // offset 1. "QQ==" leaves nothing there and gives the byte 0x41.
    if (n & unused) {
      return qm::fail(fmt::format("invalid base64 trailing bits at offset {}", i + symbols - 1));
    }
    std::size_t count = symbols - 1;
    for (std::size_t k = 0; k < count; ++k) out.data()[o++] = static_cast<unsigned char>(n >> (16 - 8 * k));
  }
  out.truncate(o);
  return out;
}

}  // namespace vault
