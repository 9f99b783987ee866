// Replacing a user's file atomically: readers see the old or the new bytes, never a mixture, and
// two processes replacing one file at once each write their own temporary.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/sys/file.h"

namespace sys {

struct ReplaceOptions {
  // Permission bits of a file that does not exist yet (less the umask); an existing file keeps its own.
  mode_t new_mode = 0666;
  // When false, an existing file gets `new_mode` too (files that must stay private whatever they were).
  bool keep_mode = true;
  // When false, a symbolic link at `path` is replaced by the file instead of written through (for
  // files that are also read without following links).
  bool follow_links = true;
};

// Writes `data` to a fresh temporary beside the file (`<name>.<pid>-<n>.tmp`, created exclusively and
// never through a link), gives it the file's permission bits, flushes it, renames it over the file
// and flushes the folder. When `path` is a symbolic link the file it finally leads to is replaced
// and the link stays. Fails with the errno; the temporary is removed on every failure.
qm::Result<void, int> replace_file(const std::string& path, std::string_view data, ReplaceOptions options = {});

// The file a replace swapped out, kept open: a writer that opened the file just before the swap
// may still write to it just after (an append in place), and that text must not go with it.
class Previous {
 public:
  Previous() = default;
  // Its bytes once no one holds it open for writing any more (waited for up to about a second:
  // a writer that keeps it open longer may still add to it after), when they are no longer those
  // it held when it was swapped out (none when they are, or cannot be read within `cap`).
  std::optional<std::string> written_since(std::size_t cap) const;

 private:
  friend qm::Result<bool, int> replace_unchanged(const std::string&, std::string_view,
                                                 const std::optional<std::string_view>&, Previous*);
  std::optional<RegularFile> file_;
  std::string held_;
};

// Like replace_file, but only while the file still holds `expected` (none: while nothing stands
// there), so a change that someone else wrote since the caller read it (in place, or a copy renamed
// over it) is never overwritten. The file is swapped with the temporary atomically and what was
// swapped out is compared again; a change that slipped in between is swapped back. Gives false,
// with nothing written, when the file no longer holds `expected`; fails with the errno. `previous`,
// when given, receives the file swapped out, to be asked later whether it was written after all.
qm::Result<bool, int> replace_unchanged(const std::string& path, std::string_view data,
                                        const std::optional<std::string_view>& expected,
                                        Previous* previous = nullptr);

// Removes the temporaries `<name>.<pid>-<n>.tmp` that writers which no longer run left beside
// `path` (killed mid-write). Call it under the file's lock, so no temporary of a writer that is
// still at work is taken for one.
void remove_dead_temporaries(const std::string& path);

// The same for the temporaries of every file in `folder` (a store of many files under one lock).
void remove_dead_temporaries_in(const std::string& folder);

// The file a write of `path` lands on: `path` itself, or where its chain of symbolic links ends
// (which may not exist yet). Fails with ELOOP on a cycle.
qm::Result<std::string, int> link_target(const std::string& path);

// Renames `from` to `to` (in the same folder) and flushes the folder. Fails with the errno.
qm::Result<void, int> rename_file(const std::string& from, const std::string& to);

// Writes all of `data` to `fd`, retrying short writes and EINTR.
qm::Result<void, int> write_all(int fd, std::string_view data);

}  // namespace sys
