/*
 * Zeroes a range through libsodium; an empty range, whose pointer may be null, is skipped.
 */
#include "core/vault/secret_bytes.h"

#include <sodium.h>

namespace vault {

void wipe(void* data, std::size_t size) {
  if (size != 0) sodium_memzero(data, size);
}

}  // namespace vault
