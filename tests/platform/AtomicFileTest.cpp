#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/FileCalls.h"
#include "support/TempDir.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// Forwards every call to the system and records it by what it touches: the
// target, the temporary file or the folder. One named step can be made to fail.
class RecordingCalls : public FileCalls {
 public:
  RecordingCalls(fs::path target, std::string failing = {}, int failWith = EIO)
      : target_(std::move(target)), failing_(std::move(failing)), failWith_(failWith) {}

  std::vector<std::string> steps;
  std::map<std::string, mode_t> createModes;  // mode asked for per created path

  int open(const char* path, int flags, mode_t mode) override {
    const std::string what = kindOf(path);
    if (flags & O_CREAT) createModes[what] = mode;
    if (record("open " + what)) return -1;
    const int fd = FileCalls::open(path, flags, mode);
    if (fd >= 0) fds_[fd] = what;
    return fd;
  }
  int fstat(int fd, struct stat* status) override {
    if (record("fstat " + fds_[fd])) return -1;
    return FileCalls::fstat(fd, status);
  }
  int stat(const char* path, struct stat* status) override {
    if (record("stat " + kindOf(path))) return -1;
    return FileCalls::stat(path, status);
  }
  ssize_t read(int fd, void* buffer, size_t size) override {
    if (record("read " + fds_[fd])) return -1;
    return FileCalls::read(fd, buffer, size);
  }
  ssize_t write(int fd, const void* data, size_t size) override {
    if (record("write " + fds_[fd])) return -1;
    return FileCalls::write(fd, data, size);
  }
  int fchmod(int fd, mode_t mode) override {
    if (record("fchmod " + fds_[fd])) return -1;
    return FileCalls::fchmod(fd, mode);
  }
  int fsync(int fd) override {
    if (record("fsync " + fds_[fd])) return -1;
    return FileCalls::fsync(fd);
  }
  int close(int fd) override {
    const std::string what = fds_[fd];
    fds_.erase(fd);
    const int result = FileCalls::close(fd);  // closed either way, as the kernel does
    if (record("close " + what)) return -1;
    return result;
  }
  int rename(const char* from, const char* to) override {
    if (record("rename " + kindOf(from) + " to " + kindOf(to))) return -1;
    return FileCalls::rename(from, to);
  }
  int unlink(const char* path) override {
    if (record("unlink " + kindOf(path))) return -1;
    return FileCalls::unlink(path);
  }

 private:
  std::string kindOf(const fs::path& p) const {
    if (p == target_) return "target";
    if (p == target_.parent_path()) return "folder";
    if (p.parent_path() == target_.parent_path() &&
        p.filename().string().starts_with("." + target_.filename().string() + ".tmp-"))
      return "temp";
    return "other";
  }
  // Records a step; true when the test wants it to fail.
  bool record(const std::string& step) {
    steps.push_back(step);
    if (step != failing_) return false;
    errno = failWith_;
    return true;
  }

  fs::path target_;
  std::string failing_;
  int failWith_;
  std::map<int, std::string> fds_;
};

size_t entriesIn(const fs::path& folder) {
  return static_cast<size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporaries) {
  test::TempDir dir;
  const fs::path file = dir / "show.zararureze";
  writeFileAtomically(file, "first");
  ::chmod(file.c_str(), 0640);
  writeFileAtomically(file, "second, longer");
  EXPECT_EQ(readWholeFile(file), "second, longer");
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions stay
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, FailureIsAnErrorAndTouchesNothing) {
  test::TempDir dir;
  EXPECT_THROW(writeFileAtomically(dir / "no-such-folder" / "x.json", "data"), Error);
  EXPECT_THROW(readWholeFile(dir / "absent"), Error);
}

TEST(AtomicFile, CallsComeInTheOrderThatMakesTheSaveDurable) {
  test::TempDir dir;
  const fs::path file = dir / "song.zuvoror";
  struct Case {
    const char* name;
    bool existing;
    bool syncFolder;
    std::vector<std::string> steps;
  };
  const std::vector<std::string> tail = {
      "write temp",  "fsync temp",   "close temp",  "rename temp to target",
      "open folder", "fsync folder", "close folder"};
  auto with = [&](std::vector<std::string> head, size_t dropFromEnd = 0) {
    head.insert(head.end(), tail.begin(), tail.end() - static_cast<ptrdiff_t>(dropFromEnd));
    return head;
  };
  const Case cases[] = {
      {"a new file", false, true, with({"stat target", "open temp"})},
      {"a replaced file keeps its mode", true, true,
       with({"stat target", "open temp", "fchmod temp"})},
      {"a backup copy leaves the folder to the next write", false, false,
       with({"stat target", "open temp"}, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    if (c.existing) writeFileAtomically(file, "old");
    RecordingCalls calls(file);
    {
      FileCallsOverride use(calls);
      writeFileAtomically(file, "new contents", c.syncFolder);
    }
    EXPECT_EQ(calls.steps, c.steps);
    EXPECT_EQ(readWholeFile(file), "new contents");
  }
}

TEST(AtomicFile, EveryFailedStepIsReported) {
  struct Case {
    const char* failing;
    bool replaced;  // whether the new contents are in place afterwards
  };
  const Case cases[] = {
      {"open temp", false},
      {"write temp", false},
      {"fsync temp", false},
      {"close temp", false},
      {"rename temp to target", false},
      {"open folder", true},
      {"fsync folder", true},
  };
  test::TempDir dir;
  const fs::path file = dir / "show.zararureze";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    writeFileAtomically(file, "old contents");
    RecordingCalls calls(file, c.failing);
    std::string message;
    {
      FileCallsOverride use(calls);
      try {
        writeFileAtomically(file, "new contents");
      } catch (const Error& e) {
        message = e.message();
      }
    }
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(EIO)), std::string::npos) << message;
    EXPECT_EQ(readWholeFile(file), c.replaced ? "new contents" : "old contents");
    EXPECT_EQ(entriesIn(dir.path()), 1u);  // no temporary file is left behind
  }
}

TEST(AtomicFile, NewFilesFollowTheUmaskWithoutItBeingChanged) {
  test::TempDir dir;
  const fs::path file = dir / "settings.json";
  const mode_t old = ::umask(027);
  RecordingCalls calls(file);
  {
    FileCallsOverride use(calls);
    writeFileAtomically(file, "{}");
  }
  ::umask(old);
  // Asking for 0666 lets the kernel apply the umask; nothing reads it by
  // setting it, which would leave other threads without one for that moment.
  EXPECT_EQ(calls.createModes["temp"], 0666u);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(AtomicFile, WholeFileReadsTakeOnlyRegularFilesBelowTheirCap) {
  test::TempDir dir;
  const fs::path fifo = dir / "show.zararureze";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir / "song.zuvoror";
  fs::create_directory(folder);
  const fs::path sparse = dir / "huge.zuvoror";
  { std::ofstream(sparse) << ""; }
  fs::resize_file(sparse, uint64_t{2} << 30);  // sparse: no disk space used
  const fs::path small = dir / "small.json";
  writeFileAtomically(small, std::string(100, 'x'));

  struct Case {
    const char* name;
    fs::path file;
    uint64_t cap;
    std::string message;  // empty: read
  };
  const Case cases[] = {
      {"a FIFO is refused at once", fifo, kMaxDocumentBytes,
       "Could not read \"" + fifo.string() + "\": it is not a regular file"},
      {"a folder", folder, kMaxDocumentBytes,
       "Could not read \"" + folder.string() + "\": it is not a regular file"},
      {"a huge file is refused before reading", sparse, kMaxDocumentBytes,
       "Could not read \"" + sparse.string() +
           "\": it holds 2147483648 bytes, more than the 67108864 bytes a file of its kind may "
           "hold"},
      {"one byte over the cap", small, 99,
       "Could not read \"" + small.string() +
           "\": it holds 100 bytes, more than the 99 bytes a file of its kind may hold"},
      {"exactly the cap", small, 100, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCalls calls(c.file);
    std::string message;
    {
      FileCallsOverride use(calls);
      try {
        EXPECT_EQ(readWholeFile(c.file, c.cap), std::string(100, 'x'));
      } catch (const Error& e) {
        message = e.message();
      }
    }
    EXPECT_EQ(message, c.message);
    const bool read =
        std::find(calls.steps.begin(), calls.steps.end(), "read target") != calls.steps.end();
    EXPECT_EQ(read, c.message.empty());  // a refused file is never read
  }
}

}  // namespace tavrin
