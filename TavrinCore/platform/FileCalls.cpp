#include "TavrinCore/platform/FileCalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace tavrin {

namespace {

FileCalls& systemCalls() {
  static FileCalls calls;
  return calls;
}

thread_local FileCalls* overridden = nullptr;

}  // namespace

int FileCalls::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int FileCalls::fstat(int fd, struct stat* status) {
  return ::fstat(fd, status);
}
int FileCalls::stat(const char* path, struct stat* status) {
  return ::stat(path, status);
}
ssize_t FileCalls::read(int fd, void* buffer, size_t size) {
  return ::read(fd, buffer, size);
}
ssize_t FileCalls::write(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}
int FileCalls::fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int FileCalls::fsync(int fd) {
  return ::fsync(fd);
}
int FileCalls::close(int fd) {
  return ::close(fd);
}
int FileCalls::rename(const char* from, const char* to) {
  return ::rename(from, to);
}
int FileCalls::unlink(const char* path) {
  return ::unlink(path);
}

FileCalls& FileCalls::current() {
  return overridden ? *overridden : systemCalls();
}

FileCallsOverride::FileCallsOverride(FileCalls& calls) : previous_(overridden) {
  overridden = &calls;
}

FileCallsOverride::~FileCallsOverride() {
  overridden = previous_;
}

}  // namespace tavrin
