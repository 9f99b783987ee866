// Where the vault file of a configuration lives and how it is read without any key: the daemon's
// state and the vault commands both start from here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "core/vault/file.h"

namespace cli {

// The configuration path with its file name replaced by `secrets.qmv`.
std::filesystem::path vault_path(const std::string& config_path);

// The vault file's record, nothing when the file does not exist, or the message to show.
qm::Result<std::optional<vault::VaultFile>> read_vault_file(const std::filesystem::path& path);

}  // namespace cli
