#include "TavrinCore/platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Texts.h"

namespace tavrin {

namespace T = texts::platform;

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, int err) {
  throw Error(fmt::format(fmt::runtime(T::kWriteFailed), file.string(), std::strerror(err)));
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         bool syncFolder) {
  const std::filesystem::path folder =
      file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::string leaf = fmt::format(".{}.tmp-XXXXXX", file.filename().string());
  std::string tempName = (folder / leaf).string();
  int fd = ::mkstemp(tempName.data());
  if (fd < 0) fail(file, errno);

  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(tempName.c_str());
    fail(file, err);
  };

  // Keep the permissions of the file being replaced; new files follow the umask.
  struct stat existing {};
  mode_t mode;
  if (::stat(file.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) abandon(errno);

  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) abandon(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tempName.c_str());
    fail(file, err);
  }
  if (::rename(tempName.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(tempName.c_str());
    fail(file, err);
  }
  // The rename is durable only once the folder itself is on disk.
  if (!syncFolder) return;
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

std::string readWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw Error(fmt::format(fmt::runtime(T::kReadFailed), file.string(), std::strerror(errno)));
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace tavrin
