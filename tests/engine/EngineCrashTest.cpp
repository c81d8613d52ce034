#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "engine/SongRig.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::SongRig;

int64_t generationOf(const std::optional<std::string>& key) {
  return key ? std::stoll(key->substr(1)) : 0;
}

int64_t songGeneration(const fs::path& file) {
  return generationOf(SongFile::load(file).key);
}

int64_t setlistGeneration(const Setlist& setlist) {
  const auto& notes = setlist.entries.at(0).notes;
  const auto found = notes.find("");
  return found == notes.end() ? 0 : std::stoll(found->second.substr(1));
}

// A fresh engine on the show, with backups on every write.
std::shared_ptr<MultitrackEngine> freshEngine(ManualHostClock& clock, MainQueue& queue) {
  EngineOptions options;
  options.timeOfDay = [] { return std::string("00:00:00.000"); };
  options.manualStemReader = true;
  auto engine = MultitrackEngine::create(clock, queue, options);
  engine->graph().useOfflineOutput(test::kRate, 2);
  engine->songs().setBackups(
      std::make_unique<BackupStore>(0.0, 10, SystemClock::shared(), TimeZone::utc()));
  return engine;
}

// The child opens the show and, over and over, edits its first song (the
// autosave writes it) and changes the setlist (written at once), reporting
// each finished round on the pipe.
[[noreturn]] void editForever(const fs::path& show, int report) {
  ManualHostClock clock{1'000'000'000};
  test::QuietDevices devices{clock};
  MainQueue queue{clock};
  auto engine = freshEngine(clock, queue);
  auto& songs = engine->songs();
  try {
    songs.loadSetlist(show);
  } catch (...) {
    _exit(2);
  }
  int64_t n = generationOf(songs.current()->song.key);
  for (;;) {
    ++n;
    const std::string key = "g" + std::to_string(n);
    songs.updateSong([&](Song& s) { s.key = key; });
    songs.flushPendingSaves();
    songs.updateSetlist("Note", [&](Setlist& s) { s.entries[0].notes[""] = key; });
    const char done = 1;
    if (::write(report, &done, 1) != 1) _exit(1);
  }
}

TEST(EngineCrash, AKilledEditLeavesAShowThatReopens) {
  test::TempDir dir;
  const fs::path show = dir / "Gig";
  Setlist setlist;
  setlist.name = "Gig";
  for (const char* name : {"Song A", "Song B"}) {
    const fs::path folder = show / name;
    fs::create_directories(folder);
    Song song = Song::make(Uuid::random(), name);
    song.tracks.push_back(TrackNode::track(
        Track::make(Uuid::random(), "Drums", SongRig::stem(folder, "drums.wav", 0, 4800))));
    SongFile::save(song, folder / (std::string(name) + ".zuvoror"));
    setlist.entries.push_back(SetlistEntry::entry(folder, show, SongEnd::stop()));
  }
  const fs::path setlistFile = show / "Gig.zararureze";
  SetlistFile::save(setlist, setlistFile);
  const fs::path songFile = show / "Song A" / "Song A.zuvoror";

  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> roundsBeforeKill(0, 2);
  std::uniform_int_distribution<int> spinMicros(0, 3000);
  int64_t before = 0;
  for (int k = 0; k < 200; ++k) {
    SCOPED_TRACE(k);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      editForever(show, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    int rounds = 0;
    const int wanted = roundsBeforeKill(random);
    while (rounds < wanted) {
      char byte;
      if (::read(pipeFds[0], &byte, 1) != 1) break;
      ++rounds;
    }
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::microseconds(spinMicros(random));
    while (std::chrono::steady_clock::now() < until) {
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child may have finished more rounds while the parent waited to
    // kill it: each one it reported counts.
    for (char byte; ::read(pipeFds[0], &byte, 1) == 1;) ++rounds;
    ::close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

    // Every file holds the version before or after the killed write.
    const int64_t song = songGeneration(songFile);
    const int64_t list = setlistGeneration(SetlistFile::load(setlistFile));
    ASSERT_GE(song, before + rounds);
    ASSERT_LE(song, before + rounds + 1);
    ASSERT_GE(list, song - 1);
    ASSERT_LE(list, song);

    // The newest song backup is the version before (or the same, when the
    // kill came between the backup and the write).
    const auto place = ShowFiles::songBackupPlace(songFile.parent_path(), show);
    ManualClock readerClock;
    BackupStore reader(0, 10, readerClock, TimeZone::utc());
    for (const auto& backup : reader.backups(place.root, place.key)) {
      const int64_t g = songGeneration(backup.url);
      ASSERT_LE(g, song);
    }

    // A fresh engine reopens the show and reads the file, never a leftover.
    {
      ManualHostClock clock{1'000'000'000};
      test::QuietDevices devices{clock};
      MainQueue queue{clock};
      auto engine = freshEngine(clock, queue);
      ASSERT_NO_THROW(engine->songs().loadSetlist(show));
      ASSERT_EQ(generationOf(engine->songs().current()->song.key), song);
      ASSERT_EQ(engine->state().setlist->entries.size(), 2u);
    }
    before = song;
  }
  EXPECT_GT(before, 10);
}

}  // namespace
}  // namespace tavrin
