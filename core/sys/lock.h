// An exclusive lock on a user's file for a whole read → change → write transaction, so that two
// processes changing the file one after the other each see the other's change. The lock is an
// advisory flock on a lock file beside the file (`<file>.lock`); the file itself is replaced by
// rename, so locking it directly would lock a file that is about to go away.
#pragma once

#include <string>

#include "core/result.h"

namespace sys {

class FileLock {
 public:
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

  // Blocks until this process holds the lock of `path` (the lock of the file a symbolic link leads
  // to, so two names of one file share it). Fails with the errno of creating or locking the lock file.
  // A process that takes the lock of one file twice waits for itself: take it once, at the top.
  static qm::Result<FileLock, int> acquire(const std::string& path);
  // Never waits: fails with EWOULDBLOCK when another holder has the lock, else like acquire. For
  // threads that must stay responsive (the daemon's worker) while a command holds the file.
  static qm::Result<FileLock, int> try_acquire(const std::string& path);

  // A lock that holds nothing, for a caller that found nothing to lock (no folder where the file
  // would be) and must not write under it.
  static FileLock none() { return FileLock(-1); }
  bool holds() const { return fd_ >= 0; }

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The lock file of `path`: "quillmar.yml" is locked through "quillmar.yml.lock".
std::string lock_path(const std::string& path);

}  // namespace sys
