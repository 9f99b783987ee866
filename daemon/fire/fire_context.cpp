/*
 * Copies the environment at construction, so later changes to the caller's map go unseen; an
 * unasked prompt gives none, not empty text.
 */
#include "daemon/fire/fire_context.h"

namespace worker {

FireContext::FireContext(const std::map<std::string, std::string>& env_file)
    : env_(std::map<std::string, std::string, std::less<>>(env_file.begin(), env_file.end())) {}

std::optional<std::string> FireContext::input(const std::string& prompt) {
  for (const auto& [asked, answer] : answers) {
    if (asked == prompt) return answer;
  }
  return std::nullopt;
}

}  // namespace worker
