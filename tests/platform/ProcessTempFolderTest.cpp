#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/ProcessTempFolder.h"
#include "TavrinCore/platform/TempBase.h"
#include "support/TempDir.h"

namespace tavrin {

namespace fs = std::filesystem;
using PTF = ProcessTempFolder;

namespace {

std::string own() {
  return std::to_string(::getpid());
}

// A process id that surely belongs to no process: a child that has exited and
// been reaped.
int32_t deadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<int32_t>(child);
}

}  // namespace

TEST(ProcessTempFolder, MakesOneFolderPerPrefixAndSweepsOnce) {
  test::TempDir base;
  std::vector<std::string> logged;
  PTF::State state(false, [&](const std::string& line) { logged.push_back(line); });
  const int32_t dead = deadPid();
  fs::create_directories(base / ("Tavrin-warp-" + std::to_string(dead)) / "inner");
  fs::create_directories(base / ("Tavrin-converted-" + std::to_string(dead)));

  const fs::path first = PTF::make(PTF::warp, base.path(), state);
  const fs::path second = PTF::make(PTF::warp, base.path(), state);
  state.waitForSweeps();
  EXPECT_EQ(first, base / ("Tavrin-warp-" + own()));
  EXPECT_EQ(second, first);
  EXPECT_TRUE(fs::is_directory(first));
  EXPECT_EQ(state.folders(), std::vector<fs::path>{first});
  EXPECT_EQ(state.sweepsStarted(), 1);
  EXPECT_TRUE(state.registered());
  // The warp sweep leaves the converted folders alone.
  EXPECT_FALSE(fs::exists(base / ("Tavrin-warp-" + std::to_string(dead))));
  EXPECT_TRUE(fs::exists(base / ("Tavrin-converted-" + std::to_string(dead))));
  EXPECT_EQ(logged, std::vector<std::string>{"removed 1 stale Tavrin-warp-* folder(s)"});

  // Deleted meanwhile: made again, neither registered twice nor swept again.
  fs::remove_all(first);
  EXPECT_EQ(PTF::make(PTF::warp, base.path(), state), first);
  EXPECT_TRUE(fs::is_directory(first));
  EXPECT_EQ(state.sweepsStarted(), 1);

  const fs::path converted = PTF::make(PTF::converted, base.path(), state);
  state.waitForSweeps();
  EXPECT_EQ(state.sweepsStarted(), 2);
  EXPECT_FALSE(fs::exists(base / ("Tavrin-converted-" + std::to_string(dead))));
  EXPECT_EQ(state.folders(), (std::vector<fs::path>{first, converted}));

  state.removeAll();
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(converted));
  EXPECT_TRUE(state.folders().empty());
}

TEST(ProcessTempFolder, SweepRemovesOnlyFoldersOfGoneProcesses) {
  test::TempDir base;
  const std::vector<std::string> names = {
      "Tavrin-warp-123",         "Tavrin-warp-123x",     "Tavrin-warp-",   "Tavrin-warp-0",
      "Tavrin-warp-99999999999", "Tavrin-warp-" + own(), "Tavrin-warp-77", "Tavrin-warp--5",
      "Tavrin-warp-+9",          "Tavrin-converted-124", "Other-125"};
  for (const auto& name : names) fs::create_directories(base / name);
  // A plain file and a link named like a stale folder are kept, and the link's
  // target survives.
  std::ofstream(base / "Tavrin-warp-200") << "not a folder";
  fs::create_directories(base / "target");
  fs::create_directory_symlink(base / "target", base / "Tavrin-warp-201");

  std::vector<int32_t> asked;
  const auto isGone = [&](int32_t pid) {
    asked.push_back(pid);
    return pid != 77;  // 77 is a running process
  };
  const auto removed = PTF::sweep(PTF::warp, base.path(), ::getpid(), isGone);
  EXPECT_EQ(removed, std::vector<fs::path>{base / "Tavrin-warp-123"});
  EXPECT_FALSE(fs::exists(base / "Tavrin-warp-123"));
  for (const auto& name : names) {
    if (name != "Tavrin-warp-123") {
      EXPECT_TRUE(fs::exists(base / name)) << name;
    }
  }
  EXPECT_TRUE(fs::is_regular_file(base / "Tavrin-warp-200"));
  EXPECT_TRUE(fs::is_symlink(base / "Tavrin-warp-201"));
  EXPECT_TRUE(fs::is_directory(base / "target"));
  // Neither the own id, nor 0, nor malformed names were asked about.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<int32_t>{77, 123, 200, 201}));

  EXPECT_TRUE(PTF::sweep(PTF::warp, base / "missing", 1, isGone).empty());
}

TEST(ProcessTempFolder, ProcessIsGone) {
  EXPECT_FALSE(PTF::processIsGone(::getpid()));
  EXPECT_TRUE(PTF::processIsGone(deadPid()));
  EXPECT_TRUE(PTF::processIsGone(INT32_MAX));
  EXPECT_FALSE(PTF::processIsGone(0));
  EXPECT_FALSE(PTF::processIsGone(-1));
}

TEST(ProcessTempFolder, UncreatableFolderThrowsAndRegistersNothing) {
  test::TempDir base;
  std::ofstream(base / "file") << "in the way";
  PTF::State state;
  EXPECT_THROW(PTF::make(PTF::warp, base / "file", state), Error);
  EXPECT_FALSE(state.registered());
  EXPECT_EQ(state.sweepsStarted(), 0);
  EXPECT_TRUE(state.folders().empty());
}

TEST(ProcessTempFolder, SharedFoldersLiveInThePrivateBase) {
  const fs::path folder = PTF::make(PTF::converted);
  EXPECT_EQ(folder, privateTempBase() / ("Tavrin-converted-" + own()));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_NE(folder.parent_path(), fs::path("/tmp"));
  EXPECT_TRUE(PTF::State::shared().registered());
}

}  // namespace tavrin
