#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/setlist/BackupStore.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

Setlist generation(int64_t n) {
  Setlist s;
  s.id = *Uuid::parse("0F0F0F0F-1234-4567-89AB-CDEF01234567");
  s.name = "gen " + std::to_string(n);
  for (int i = 0; i < 40; ++i) {
    SetlistEntry e;
    e.id = Uuid::random();
    e.path = "Songs/Song " + std::to_string(i);
    e.notes[""] = "generation " + std::to_string(n);
    s.entries.push_back(e);
  }
  return s;
}

int64_t generationOf(const Setlist& s) {
  return std::stoll(s.name.substr(4));
}

// The child saves the show over and over, each save backing up the file it
// replaces, and reports each finished save on the pipe.
[[noreturn]] void saveForever(const fs::path& file, int report) {
  int64_t n = generationOf(SetlistFile::load(file));
  // Backups are named after the clock: each generation is saved half a
  // second after the one before, so every other save shares its second with
  // the previous one and takes a numbered name, on every run alike.
  ManualClock clock;
  BackupStore store(0, 10, clock, TimeZone::utc());
  for (;;) {
    ++n;
    clock.set(Clock::TimePoint{} + std::chrono::hours(24 * 365 * 40) +
              std::chrono::milliseconds(500 * n));
    ShowFiles::writeSetlist(generation(n), file, &store, {});
    const char done = 1;
    if (::write(report, &done, 1) != 1) _exit(1);
  }
}

TEST(CrashSafety, AKilledSaveLeavesTheOldOrTheNewShowAndTheBackupOfTheOld) {
  test::TempDir dir;
  const fs::path file = dir / "show.zararureze";
  SetlistFile::save(generation(0), file);
  std::mt19937 random(20250314);
  std::uniform_int_distribution<int> savesBeforeKill(0, 2);
  std::uniform_int_distribution<int> spinMicros(0, 2000);
  const int kills = 200;
  int64_t before = 0;
  for (int k = 0; k < kills; ++k) {
    SCOPED_TRACE(k);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      saveForever(file, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    // Let a random number of saves finish, then kill at a random moment of
    // the next one. The wait is bounded by the child's own progress.
    const int saves = savesBeforeKill(random);
    for (int i = 0; i < saves; ++i) {
      char byte;
      if (::read(pipeFds[0], &byte, 1) != 1) break;
    }
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::microseconds(spinMicros(random));
    while (std::chrono::steady_clock::now() < until) {
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";

    // The show is complete and readable: the old one or a newer one.
    const Setlist now = SetlistFile::load(file);
    const int64_t after = generationOf(now);
    ASSERT_GE(after, before);
    ASSERT_EQ(now.entries.size(), 40u);
    for (const auto& e : now.entries)
      ASSERT_EQ(e.notes.at(""), "generation " + std::to_string(after));

    // Every backup listed is complete and readable, and when a newer show
    // was written, the show it replaced is among them.
    const auto place = ShowFiles::setlistBackupPlace(file);
    ManualClock readerClock;
    BackupStore reader(0, 10, readerClock, TimeZone::utc());
    bool previousKept = after == 0;
    for (const auto& b : reader.backups(place.root, place.key)) {
      const int64_t g = generationOf(SetlistFile::load(b.url));
      if (g == after - 1) previousKept = true;
    }
    EXPECT_TRUE(previousKept) << "no backup of generation " << after - 1;
    before = after;
  }
  EXPECT_GT(before, 0);
}

}  // namespace
}  // namespace tavrin
