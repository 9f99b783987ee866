// How `${secret:NAME}` reads the vault. Expansion sees only this lookup; the open vault implements
// it, and the configuration snapshot carries one while the vault is unlocked (none when locked).
#pragma once

#include <string>

#include "core/result.h"

namespace template_ {

class SecretProvider {
 public:
  virtual ~SecretProvider() = default;

  // The secret's text, or the message of why it cannot be given ("secret {} is not in the vault"
  // for a name without a live entry). Changes nothing; safe to call from any thread.
  virtual qm::Result<std::string> lookup_secret(const std::string& name) const = 0;
};

}  // namespace template_
