// File bodies: a `file:` chord's contents are read when it fires, so that editing the file needs
// no reload. What the file made is kept in the chord's cache slot until the file's size or
// modification time changes; after the first read a firing costs an open and a metadata read.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/config/chord.h"
#include "core/result.h"
#include "core/template/expand_error.h"

namespace config {

// What a slot holds after a successful load.
struct FileCacheEntry {
  std::optional<std::timespec> modified;  // absent when the system gave none
  std::uint64_t size = 0;
  std::shared_ptr<const ChordBody> body;  // Static, Text, Md or Table
  bool has_secret = false;
};

struct FileCacheSlot {
  std::mutex mutex;
  std::optional<FileCacheEntry> entry;
};

struct LoadedFileBody {
  std::shared_ptr<const ChordBody> body;
  bool has_secret = false;
};

// The file's body, from the slot while the file is unchanged; failures are Chord(keys, message).
qm::Result<LoadedFileBody, template_::ExpandError> load_file_body(const body::File& file, const std::string& keys);

// A Static body holding that one piece, not sensitive.
ChordBody static_body(output::Piece piece);

// Chord(keys, "{path}: {message}"), the path shown with bytes that are not UTF-8 replaced.
template_::ExpandError file_body_error(const std::string& keys, const std::string& path, const std::string& message);

}  // namespace config
