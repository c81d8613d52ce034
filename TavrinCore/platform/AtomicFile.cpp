#include "TavrinCore/platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include <fmt/format.h>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/FileCalls.h"
#include "TavrinCore/platform/Texts.h"

namespace tavrin {

namespace T = texts::platform;

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, int err) {
  throw Error(fmt::format(fmt::runtime(T::kWriteFailed), file.string(), std::strerror(err)));
}

[[noreturn]] void failRead(const std::filesystem::path& file, int err) {
  throw Error(fmt::format(fmt::runtime(T::kReadFailed), file.string(), std::strerror(err)));
}

std::string randomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string out(8, 'x');
  for (char& c : out) c = kLetters[pick(engine)];
  return out;
}

// Creates the temporary file next to the target. It is created with 0666 so
// the kernel applies the process's umask itself: reading the umask would mean
// setting it, and another thread creating a file at that moment would get
// none.
int createTemporary(FileCalls& calls, const std::filesystem::path& folder,
                    const std::filesystem::path& file, std::string& tempName) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName =
        (folder / fmt::format(".{}.tmp-{}", file.filename().string(), randomSuffix())).string();
    const int fd = calls.open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         bool syncFolder) {
  FileCalls& calls = FileCalls::current();
  const std::filesystem::path folder =
      file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");

  // Keep the permissions of the file being replaced; new files follow the umask.
  struct stat existing {};
  const bool replacing = calls.stat(file.c_str(), &existing) == 0;

  std::string tempName;
  const int fd = createTemporary(calls, folder, file, tempName);
  if (fd < 0) fail(file, errno);

  auto abandon = [&](int err) {
    calls.close(fd);
    calls.unlink(tempName.c_str());
    fail(file, err);
  };

  if (replacing && calls.fchmod(fd, existing.st_mode & 07777) != 0) abandon(errno);

  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = calls.write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    if (n == 0) abandon(EIO);  // no progress: the file system is not taking the bytes
    written += static_cast<size_t>(n);
  }
  if (calls.fsync(fd) != 0) abandon(errno);
  if (calls.close(fd) != 0) {
    const int err = errno;
    calls.unlink(tempName.c_str());
    fail(file, err);
  }
  if (calls.rename(tempName.c_str(), file.c_str()) != 0) {
    const int err = errno;
    calls.unlink(tempName.c_str());
    fail(file, err);
  }
  // The rename is durable only once the folder itself is on disk. The new
  // contents are already in place, so a failure here is reported as such.
  if (!syncFolder) return;
  auto folderFailed = [&](int err) {
    throw Error(fmt::format(fmt::runtime(T::kFolderSyncFailed), file.string(), std::strerror(err)));
  };
  const int dirFd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dirFd < 0) folderFailed(errno);
  if (calls.fsync(dirFd) != 0) {
    const int err = errno;
    calls.close(dirFd);
    folderFailed(err);
  }
  calls.close(dirFd);  // a read-only descriptor: closing it cannot lose data
}

std::string readWholeFile(const std::filesystem::path& file, uint64_t maxBytes) {
  FileCalls& calls = FileCalls::current();
  // Non-blocking, so that opening a FIFO returns at once instead of waiting
  // for a writer that never comes; it is refused just below.
  const int fd = calls.open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) failRead(file, errno);
  struct Closer {
    FileCalls& calls;
    int fd;
    ~Closer() { calls.close(fd); }
  } closer{calls, fd};

  struct stat status {};
  if (calls.fstat(fd, &status) != 0) failRead(file, errno);
  if (!S_ISREG(status.st_mode))
    throw Error(fmt::format(fmt::runtime(T::kNotRegularFile), file.string()));
  const auto size = static_cast<uint64_t>(status.st_size);
  auto tooLarge = [&](uint64_t bytes) {
    throw Error(fmt::format(fmt::runtime(T::kFileTooLarge), file.string(), bytes, maxBytes));
  };
  if (size > maxBytes) tooLarge(size);

  // The file may change while it is read: read to its end, but never past the cap.
  std::string out;
  out.resize(static_cast<size_t>(size) + 1);
  size_t filled = 0;
  for (;;) {
    if (filled == out.size()) {
      if (out.size() > maxBytes) tooLarge(out.size());
      out.resize(std::min<uint64_t>(out.size() * 2, maxBytes + 1));
    }
    const ssize_t n = calls.read(fd, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      failRead(file, errno);
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  if (filled > maxBytes) tooLarge(filled);
  out.resize(filled);
  return out;
}

}  // namespace tavrin
