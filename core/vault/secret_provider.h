// The open vault as the lookup that `${secret:NAME}` expansion reads through. It holds a shared,
// read-only handle: a configuration snapshot keeps its vault alive (and its key in memory) until
// the last snapshot carrying it is gone.
#pragma once

#include <memory>
#include <string>

#include "core/template/secret_provider.h"
#include "core/vault/vault.h"

namespace vault {

class VaultSecrets final : public template_::SecretProvider {
 public:
  explicit VaultSecrets(std::shared_ptr<const Vault> vault) : vault_(std::move(vault)) {}

  qm::Result<std::string> lookup_secret(const std::string& name) const override;

  const std::shared_ptr<const Vault>& vault() const { return vault_; }

 private:
  std::shared_ptr<const Vault> vault_;
};

}  // namespace vault
