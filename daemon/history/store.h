// The history store of one configuration folder: `.history` beside the main configuration file,
// holding an append-only log of changes (entry.h) and snapshots of file versions in `objects/`,
// each named by the SHA-256 of its bytes so that equal versions are stored once. A store is opened
// afresh for every operation; the daemon and command-line processes share it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace history {

struct History {
  std::filesystem::path root;  // base / ".history"
  std::filesystem::path base;  // the main file's folder as written; empty for a bare file name
  std::uint64_t cap = 0;       // size cap of objects/ in bytes
};

inline constexpr std::uint64_t default_cap_mib = 50;

// Never fails and creates nothing; the cap comes from QUILLMAR_HISTORY_MAX_MB.
History open(const std::filesystem::path& config_path);

// The cap in bytes for a QUILLMAR_HISTORY_MAX_MB value (none when unset): trimmed, an optional "+"
// and decimal digits give that many MiB; anything else gives the default.
std::uint64_t cap_from_env_value(std::optional<std::string_view> value);

// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// True for 64 lower-case hexadecimal digits: the only hash text used to name a file in objects/.
bool is_hash(std::string_view text);

// The cap on reading a snapshot or a recorded file (a configuration file is at most 4 MiB).
inline constexpr std::size_t kMaxSnapshotBytes = std::size_t{64} << 20;

// Stores `bytes` as objects/<hash> (unless already there) and gives the hash, or the I/O error.
// The snapshot gets `mode` (the recorded file's bits, never wider than 0644); one already there
// is narrowed to it. Run under the store's lock (entry.h), so thinning cannot delete the snapshot
// between the check and the entry that refers to it.
qm::Result<std::string> store_snapshot(const std::filesystem::path& root, std::string_view bytes,
                                       mode_t mode = 0644);

// No text for an empty hash; else the stored version, or "snapshot {} was thinned by the size cap",
// or "snapshot {} is damaged: …" when its bytes do not hash to its name.
qm::Result<std::optional<std::string>> read_snapshot(const std::filesystem::path& root,
                                                     std::string_view hash);

// The name a file is recorded under: relative to base when it lies inside it, else its whole
// canonical path.
std::string relative_name(const std::filesystem::path& base, const std::filesystem::path& file);

}  // namespace history
