#include "TavrinCore/platform/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "TavrinCore/platform/Error.h"

namespace tavrin {

namespace {

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

[[noreturn]] void failWith(int error) {
  throw Error(std::strerror(error));
}

}  // namespace

bool copyFileNoClobber(const std::filesystem::path& from, const std::filesystem::path& to) {
  Descriptor in;
  in.fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in.fd < 0) failWith(errno);
  struct stat info {};
  if (::fstat(in.fd, &info) != 0) failWith(errno);
  if (!S_ISREG(info.st_mode)) failWith(EINVAL);

  Descriptor out;
  out.fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out.fd < 0) {
    if (errno == EEXIST) return false;
    failWith(errno);
  }
  std::vector<char> buffer(1 << 20);
  try {
    for (;;) {
      const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        failWith(errno);
      }
      if (got == 0) break;
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::write(out.fd, buffer.data() + done, static_cast<size_t>(got - done));
        if (put < 0) {
          if (errno == EINTR) continue;
          failWith(errno);
        }
        done += put;
      }
    }
    if (::fsync(out.fd) != 0) failWith(errno);
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) failWith(errno);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(to, ignored);
    throw;
  }
  return true;
}

}  // namespace tavrin
