#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace tavrin {

// The operating-system calls behind whole-file reads and atomic writes. They
// go through this one seam so that a test can record their order and make any
// one of them fail, which is the only way to show that a lost fsync or a
// failed rename is noticed. The default forwards to the system unchanged.
class FileCalls {
 public:
  virtual ~FileCalls() = default;

  virtual int open(const char* path, int flags, mode_t mode);
  virtual int fstat(int fd, struct stat* status);
  virtual int stat(const char* path, struct stat* status);
  virtual ssize_t read(int fd, void* buffer, size_t size);
  virtual ssize_t write(int fd, const void* data, size_t size);
  virtual int fchmod(int fd, mode_t mode);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int rename(const char* from, const char* to);
  virtual int unlink(const char* path);

  // The calls this thread uses: the system's, unless a FileCallsOverride of
  // this thread is alive.
  static FileCalls& current();
};

// Routes this thread's file calls through `calls` while it lives; other
// threads keep the system's. Overrides nest.
class FileCallsOverride {
 public:
  explicit FileCallsOverride(FileCalls& calls);
  ~FileCallsOverride();
  FileCallsOverride(const FileCallsOverride&) = delete;
  FileCallsOverride& operator=(const FileCallsOverride&) = delete;

 private:
  FileCalls* previous_;
};

}  // namespace tavrin
