#include "core/template/context.h"

#include <cstdlib>

#include "core/text/utf8.h"

namespace template_ {

std::optional<std::string> EnvContext::env(const std::string& name) {
  // getenv would match "A=B" against a variable A whose value starts with "B=".
  if (!name.empty() && name.find_first_of(std::string_view("=\0", 2)) == std::string::npos) {
    if (const char* value = std::getenv(name.c_str()); value != nullptr && utf8::is_valid(value)) {
      return std::string(value);
    }
  }
  if (auto it = env_map.find(name); it != env_map.end()) return it->second;
  return std::nullopt;
}

}  // namespace template_
