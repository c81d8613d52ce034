#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace tavrin::test {

// A fresh folder for one test under the build's test-output folder (or the
// system temporary folder), removed when the test ends. The name carries the
// test's name, the process and a count, so two folders of one test, or the
// same test run by two processes at once, never share a folder.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TAVRIN_TEST_OUTPUT");
    std::filesystem::path root =
        base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char& c : name)
      if (c == '/') c = '_';
    static std::atomic<int> made{0};
    name += "-" + std::to_string(::getpid()) + "-" + std::to_string(made.fetch_add(1));
    path_ = root / "tmp" / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Where a test writes files a person may want to look at or listen to.
inline std::filesystem::path outputFolder() {
  const char* base = std::getenv("TAVRIN_TEST_OUTPUT");
  std::filesystem::path root =
      base ? std::filesystem::path(base) : std::filesystem::temp_directory_path() / "tavrin-tests";
  std::filesystem::create_directories(root);
  return root;
}

}  // namespace tavrin::test
