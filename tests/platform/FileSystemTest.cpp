#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TavrinCore/platform/FileSystem.h"
#include "support/TempDir.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(FileSystem, InsideAFolderAfterLinksAndDots) {
  test::TempDir dir;
  const fs::path show = dir / "Show";
  fs::create_directories(show / "Song");
  fs::create_directories(dir / "Elsewhere");
  fs::create_directory_symlink(dir / "Elsewhere", show / "Escape");
  fs::create_directory_symlink(show, dir / "ShowLink");

  struct Case {
    const char* name;
    fs::path item;
    fs::path folder;
    bool inside;
  };
  const Case cases[] = {
      {"the folder itself", show, show, true},
      {"a trailing slash", show / "Song" / "", show, true},
      {"a child", show / "Song" / "x.zuvoror", show, true},
      {"dot-dot back out", show / "Song" / ".." / ".." / "Elsewhere", show, false},
      {"a link out of the folder", show / "Escape" / "x", show, false},
      {"reached through a link to the folder", dir / "ShowLink" / "Song", show, true},
      {"a sibling sharing the name's start", dir / "Show2", show, false},
      {"the parent", dir.path(), show, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files::isInside(c.item, c.folder), c.inside);
  }
}

TEST(FileSystem, SameFileAndRealFolders) {
  test::TempDir dir;
  writeText(dir / "a", "a");
  writeText(dir / "b", "b");
  fs::create_hard_link(dir / "a", dir / "hard");
  fs::create_directory(dir / "folder");
  fs::create_directory_symlink(dir / "folder", dir / "link");

  EXPECT_TRUE(files::sameFile(dir / "a", dir / "." / "a"));
  EXPECT_TRUE(files::sameFile(dir / "a", dir / "hard"));
  EXPECT_FALSE(files::sameFile(dir / "a", dir / "b"));
  EXPECT_FALSE(files::sameFile(dir / "a", dir / "missing"));

  struct Case {
    const char* name;
    fs::path path;
    bool real;
  };
  const Case cases[] = {
      {"a folder", dir / "folder", true},
      {"a link to a folder", dir / "link", false},
      {"a file", dir / "a", false},
      {"nothing", dir / "missing", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files::isRealFolder(c.path), c.real);
  }
}

TEST(FileSystem, ModificationDateOrTheDistantPast) {
  test::TempDir dir;
  writeText(dir / "a", "a");
  const fs::file_time_type set = fs::file_time_type::clock::now() - std::chrono::hours(3);
  fs::last_write_time(dir / "a", set);
  EXPECT_EQ(files::modificationDate(dir / "a"),
            std::chrono::time_point_cast<Clock::TimePoint::duration>(
                std::chrono::file_clock::to_sys(set)));
  EXPECT_EQ(files::modificationDate(dir / "missing"), files::distantPast());
  EXPECT_LT(files::distantPast(), files::modificationDate(dir / "a"));
}

TEST(FileSystem, RenameSaysWhyNot) {
  test::TempDir dir;
  writeText(dir / "a", "content");
  EXPECT_FALSE(files::rename(dir / "a", dir / "b"));
  EXPECT_EQ(readText(dir / "b"), "content");
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(files::rename(dir / "a", dir / "c"), std::errc::no_such_file_or_directory);

  // Callers copy instead when the answer is "another volume".
  const fs::path shm = "/dev/shm";
  std::error_code ec;
  if (!fs::is_directory(shm, ec)) GTEST_SKIP() << "no second volume at /dev/shm";
  const fs::path there = shm / ("tavrin-rename-" + std::to_string(::getpid()));
  const std::error_code moved = files::rename(dir / "b", there);
  fs::remove(there, ec);
  if (!moved) GTEST_SKIP() << "/dev/shm is on the same volume here";
  EXPECT_EQ(moved, std::errc::cross_device_link);
  EXPECT_TRUE(fs::exists(dir / "b"));
}

}  // namespace tavrin
