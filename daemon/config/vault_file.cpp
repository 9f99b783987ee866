/*
 * Locates and parses the vault file, keeping absence apart from failure.
 */
#include "daemon/config/vault_file.h"

#include <cerrno>

#include "core/sys/file.h"

namespace cli {

std::filesystem::path vault_path(const std::string& config_path) {
  return std::filesystem::path(config_path).replace_filename("secrets.qmv");
}

qm::Result<std::optional<vault::VaultFile>> read_vault_file(const std::filesystem::path& path) {
  auto text = sys::read_file(path.string(), vault::kMaxFileBytes);
  if (!text) {
    // Only a missing file yields success with an empty optional; a denied read, say, is an error.
    // Callers therefore check the result first, then the optional inside.
    if (text.error().kind == sys::ReadError::Kind::System && text.error().code == ENOENT) {
      return std::optional<vault::VaultFile>();
    }
    return qm::fail(sys::read_error_text(text.error()));
  }
  auto file = vault::parse_file(*text);
  if (!file) return qm::fail(vault::describe_error(file.error()));
  return std::optional<vault::VaultFile>(std::move(*file));
}

}  // namespace cli
