/*
 * Forwards to the free function; the qualifier is needed because the member hides it.
 */
#include "core/vault/secret_provider.h"

namespace vault {

qm::Result<std::string> VaultSecrets::lookup_secret(const std::string& name) const {
  return vault::lookup_secret(*vault_, name);
}

}  // namespace vault
