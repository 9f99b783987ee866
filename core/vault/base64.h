// The program's one base64: the standard alphabet of RFC 4648 and "=" padding, as every byte
// string of the vault file is written. The decoder is strict: canonical padding only, no white
// space, no stray bits in the last symbol, so one byte string has exactly one accepted text.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/vault/secret_bytes.h"

namespace vault {

std::string base64_encode(std::span<const unsigned char> bytes);

// The decoded bytes, or the message saying what is wrong and where (offsets count from 0).
qm::Result<SecretBytes> base64_decode(std::string_view text);

}  // namespace vault
