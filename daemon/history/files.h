// Small file helpers of the history store: whole-file reads, complete writes and replacing a file
// through a flushed temporary sibling. Every descriptor is opened close-on-exec; errors are the
// system's description of errno, without the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace history::files {

std::string errno_text(int err);

// Caps on what the history reads: a recorded file or snapshot (a configuration file is at most
// 4 MiB) and the log, which is never shortened.
inline constexpr std::size_t kMaxSnapshotBytes = 64u << 20;
inline constexpr std::size_t kMaxLogBytes = 1024u << 20;

// A regular file, at most `cap` bytes; a FIFO or device is refused without blocking.
qm::Result<std::string> read_all(const std::filesystem::path& path, std::size_t cap);

// Reads `len` bytes at `offset` of `fd` (fewer only at the end of the file).
qm::Result<std::string> read_range(int fd, std::uint64_t offset, std::size_t len);

// Writes all of `data` to `fd`, retrying short writes and EINTR.
qm::Status write_all(int fd, std::string_view data);

// Writes `data` to `tmp` (created or truncated), flushes it to disk and renames it to `target`.
qm::Status replace_via(const std::filesystem::path& tmp, const std::filesystem::path& target,
                       std::string_view data);

}  // namespace history::files
