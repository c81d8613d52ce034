#pragma once

#include <filesystem>

namespace tavrin {

// An exclusive advisory lock (flock) on a file, held for the object's life.
// Two launches that start at the same moment take it one after the other,
// so only one of them becomes the running instance. The kernel drops the lock
// when the process dies, so a killed instance never leaves it held.
class FileLock {
 public:
  // Creates the file (mode 0600) when needed and waits for the lock.
  // Throws Error when the file cannot be opened or locked.
  explicit FileLock(const std::filesystem::path& file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace tavrin
