// A fingerprint of the tracked files' bytes, so that the watcher reloads only when what the
// configuration consists of really changed (not on touches, swap files or history writes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace state {

// SipHash-1-3 with both keys 0 over, for each file in order, its length (64-bit little-endian)
// and its bytes; an unreadable file counts as empty.
std::uint64_t fingerprint_files(const std::vector<std::filesystem::path>& files);

// SipHash-1-3 with both keys 0 of `bytes`.
std::uint64_t siphash13(std::string_view bytes);

}  // namespace state
