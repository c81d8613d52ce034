#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "TavrinCore/engine/UndoClock.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/song/SongLength.h"
#include "engine/SongRig.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::SongRig;

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file under a folder (the backups left out) with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(item.path(), folder).string();
    if (relative.starts_with("Backups") || relative.find("/Backups") != std::string::npos) continue;
    if (item.is_regular_file()) files[relative] = fileText(item.path());
  }
  return files;
}

// A show folder "Gig" with songs "Song A" … of one short pulse stem each,
// and its setlist file "Gig.zararureze"; entries in song order, relative.
struct ShowRig : SongRig {
  fs::path show = dir / "Gig";
  fs::path setlistFile = show / "Gig.zararureze";

  explicit ShowRig(int songs) {
    fs::create_directories(show);
    Setlist setlist;
    setlist.name = "Gig";
    for (int i = 0; i < songs; ++i) {
      const fs::path folder =
          songFolder(show, std::string("Song ") + static_cast<char>('A' + i), i);
      setlist.entries.push_back(SetlistEntry::entry(folder, show, SongEnd::stop()));
    }
    SetlistFile::save(setlist, setlistFile);
  }

  static fs::path songFolder(const fs::path& parent, const std::string& name, int k) {
    const fs::path folder = parent / name;
    fs::create_directories(folder);
    Song song = Song::make(Uuid::random(), name);
    song.tracks.push_back(TrackNode::track(
        Track::make(Uuid::random(), "Drums", SongRig::stem(folder, "drums.wav", k, 4800))));
    SongFile::save(song, folder / (name + ".zuvoror"));
    return folder;
  }
};

// Six songs, one shared from outside the show and renamed since: opening
// finds it again through its bookmark, logs both lines and writes the setlist
// back (autosave on) or marks it dirty (autosave off).
TEST(EngineShow, OpeningFindsAMovedSharedSong) {
  for (bool autosave : {true, false}) {
    SCOPED_TRACE(autosave);
    ShowRig rig(5);
    const fs::path outside = rig.dir / "Shared";
    fs::create_directories(outside);
    const fs::path shared = ShowRig::songFolder(outside, "Song F", 5);
    Setlist setlist = SetlistFile::load(rig.setlistFile);
    setlist.entries.push_back(SetlistEntry::entry(shared, rig.show, SongEnd::stop()));
    ASSERT_EQ(setlist.entries.back().path.front(), '/');
    SetlistFile::save(setlist, rig.setlistFile);
    const fs::path renamed = outside / "Song F (live)";
    fs::rename(shared, renamed);

    rig.engine->songs().setAutosaveEnabled(autosave);
    rig.engine->songs().loadSetlist(rig.show);
    EXPECT_TRUE(rig.logHas("Setlist 'Gig': 6 songs"));
    const SetlistEntry& moved = rig.engine->state().setlist->entries[5];
    EXPECT_EQ(moved.path, renamed.string());
    EXPECT_TRUE(rig.logHas("Shared song 'Song F (live)' moved: found at " + renamed.string() +
                           " (it was at " + shared.string() + ")"))
        << ::testing::PrintToString(rig.messages());
    EXPECT_EQ(rig.engine->songs().current()->song.name, "Song A");
    EXPECT_EQ(rig.engine->state().currentEntryIndex, 0);
    if (autosave) {
      EXPECT_EQ(SetlistFile::load(rig.setlistFile).entries[5].path, renamed.string());
      EXPECT_FALSE(rig.engine->state().hasUnsavedChanges);
    } else {
      EXPECT_EQ(SetlistFile::load(rig.setlistFile).entries[5].path, shared.string());
      EXPECT_TRUE(rig.engine->state().setlistDirty);
      EXPECT_TRUE(rig.engine->state().hasUnsavedChanges);
    }
  }
}

// Autosave off: the edits of songs that leave are held, Save writes them
// and the setlist; reverting to the show as opened brings every file back
// byte for byte.
TEST(EngineShow, HeldEditsAreSavedAndRevertRestoresEveryFile) {
  ShowRig rig(3);
  const auto opened = snapshot(rig.show);
  auto& songs = rig.engine->songs();
  songs.setAutosaveEnabled(false);
  songs.loadSetlist(rig.setlistFile);
  songs.updateSong([](Song& s) { s.countInBars = 2; });
  songs.reloadEntry(1, 0);
  EXPECT_TRUE(rig.logHas("Unsaved edits of 'Song A' held until Save"));
  EXPECT_EQ(songs.current()->song.name, "Song B");
  EXPECT_EQ(rig.engine->state().currentEntryIndex, 1);
  songs.updateSong([](Song& s) { s.countInBars = 4; });
  songs.updateSetlist("Rename", [](Setlist& s) { s.entries[2].title = "Encore"; });
  EXPECT_EQ(snapshot(rig.show), opened);
  // The held song is what the engine knows of entry 1.
  EXPECT_EQ(songs.entrySong(0)->countInBars, 2);

  songs.saveShow();
  EXPECT_FALSE(rig.engine->state().hasUnsavedChanges);
  EXPECT_EQ(SongFile::load(rig.show / "Song A" / "Song A.zuvoror").countInBars, 2);
  EXPECT_EQ(SongFile::load(rig.show / "Song B" / "Song B.zuvoror").countInBars, 4);
  EXPECT_EQ(SetlistFile::load(rig.setlistFile).entries[2].title, "Encore");
  EXPECT_NE(snapshot(rig.show), opened);

  ASSERT_TRUE(songs.canRevert(BackupStore::Point::opened));
  const auto restored = songs.revertShow(BackupStore::Point::opened);
  EXPECT_EQ(restored.size(), 3u);
  EXPECT_EQ(snapshot(rig.show), opened);
  EXPECT_TRUE(rig.logHas("Reopened 'Gig' from disk"));
  EXPECT_EQ(songs.current()->song.countInBars, 0);
}

// Setlist changes: moves keep songs with their entries, a named change is
// one undo step (at most 100 kept), removing the current entry while stopped
// selects where the set continues.
TEST(EngineShow, SetlistChangesFollowEntriesByID) {
  ShowRig rig(4);
  auto& songs = rig.engine->songs();
  songs.loadSetlist(rig.setlistFile);
  songs.reloadEntry(1, 0);
  ASSERT_EQ(songs.current()->song.name, "Song B");

  songs.updateSetlist("Move", [](Setlist& s) {
    std::rotate(s.entries.begin(), s.entries.begin() + 1, s.entries.begin() + 2);
  });
  EXPECT_EQ(rig.engine->state().currentEntryIndex, 0);
  EXPECT_EQ(songs.current()->entryIndex, 0);
  EXPECT_EQ(SetlistFile::load(rig.setlistFile).entries[0].path, "Song B");
  EXPECT_EQ(rig.engine->state().setlistUndoSteps.size(), 1u);

  for (int i = 0; i < 101; ++i)
    songs.updateSetlist("Note", [i](Setlist& s) { s.entries[3].notes[""] = std::to_string(i); });
  EXPECT_EQ(rig.engine->state().setlistUndoSteps.size(), 100u);
  EXPECT_EQ(rig.engine->state().setlistUndoSteps.front().name, "Note");
  EXPECT_EQ(rig.engine->state().setlistUndoSteps.back().setlist.entries[3].notes.at(""), "99");
  // Unchanged or unnamed: no step.
  songs.updateSetlist("Same", [](Setlist&) {});
  songs.updateSetlist(std::nullopt, [](Setlist& s) { s.entries[3].notes[""] = "x"; });
  EXPECT_EQ(rig.engine->state().setlistUndoSteps.back().setlist.entries[3].notes.at(""), "99");
  EXPECT_GT(UndoClock::next(), rig.engine->state().setlistUndoSteps.back().serial);

  // Remove the current entry (Song B, now first) while stopped: Song A,
  // which follows it, is selected from its start.
  songs.updateSetlist("Remove", [](Setlist& s) { s.entries.erase(s.entries.begin()); });
  EXPECT_TRUE(rig.logHas("Current song removed from the setlist: 'Song B' — 'Song A' selected"));
  EXPECT_EQ(songs.current()->song.name, "Song A");
  EXPECT_EQ(rig.engine->state().currentEntryIndex, 0);
}

// Removing the playing entry: it plays on and the log says where the set
// goes afterwards.
TEST(EngineShow, RemovingThePlayingEntryPlaysOn) {
  ShowRig rig(4);
  auto& songs = rig.engine->songs();
  songs.loadSetlist(rig.setlistFile);
  songs.reloadEntry(2, 0);
  rig.engine->transport().play(false);
  songs.updateSetlist("Remove", [](Setlist& s) { s.entries.erase(s.entries.begin() + 2); });
  EXPECT_TRUE(rig.logHas(
      "Current song removed from the setlist: 'Song C' plays on to its end, then 'Song D'"));
  EXPECT_EQ(songs.current()->song.name, "Song C");
  ASSERT_TRUE(songs.current()->leftSetlist);
  EXPECT_FALSE(songs.current()->entryIndex);
  rig.engine->transport().stop();
  songs.handleCurrentSongLeftSetlist();
  EXPECT_TRUE(rig.logHas("Current song removed from the setlist: 'Song C' — 'Song D' selected"));
  EXPECT_EQ(songs.current()->song.name, "Song D");
  EXPECT_EQ(rig.engine->state().currentEntryIndex, 2);
}

// One song folder vanished mid-show: Save still writes every other song and
// the setlist, then reports the failure; the entry then no longer exists.
TEST(EngineShow, SaveWritesWhatItCanWhenAFolderVanished) {
  ShowRig rig(3);
  auto& songs = rig.engine->songs();
  songs.setAutosaveEnabled(false);
  songs.loadSetlist(rig.setlistFile);
  songs.reloadEntry(1, 0);
  songs.updateSong([](Song& s) { s.countInBars = 1; });
  songs.reloadEntry(0, 0);
  songs.updateSong([](Song& s) { s.countInBars = 3; });
  songs.updateSetlist("Rename", [](Setlist& s) { s.entries[2].title = "Encore"; });
  fs::remove_all(rig.show / "Song B");
  try {
    songs.saveShow();
    FAIL() << "saved into a vanished folder";
  } catch (const std::exception& error) {
    EXPECT_EQ(std::string(error.what()), "Could not write \"" +
                                             (rig.show / "Song B" / "Song B.zuvoror").string() +
                                             "\": No such file or directory");
  }
  EXPECT_FALSE(fs::exists(rig.show / "Song B"));
  EXPECT_EQ(SongFile::load(rig.show / "Song A" / "Song A.zuvoror").countInBars, 3);
  EXPECT_EQ(SetlistFile::load(rig.setlistFile).entries[2].title, "Encore");
  EXPECT_TRUE(rig.engine->state().hasUnsavedChanges);
  EXPECT_EQ(rig.engine->state().heldSongs.size(), 1u);
  try {
    songs.reloadEntry(1, 0);
    FAIL() << "loaded a vanished entry";
  } catch (const SongFile::LoadError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Setlist entry 2 'Song B': " + (rig.show / "Song B").string() + " does not exist");
  }
  EXPECT_EQ(songs.current()->song.name, "Song A");
}

// Bad song files: a corrupt one and one of a newer schema fail with their
// own messages, the current song stays, the files are not touched.
TEST(EngineShow, BadSongFilesKeepTheCurrentSong) {
  ShowRig rig(3);
  auto& songs = rig.engine->songs();
  songs.loadSetlist(rig.setlistFile);
  const fs::path c = rig.show / "Song C" / "Song C.zuvoror";
  struct Case {
    std::string bytes;
    std::string start;
  };
  const Case cases[] = {
      {"{ not json", "Could not read Song C.zuvoror: "},
      {"{\"schemaVersion\": 99}", ""},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.bytes);
    {
      std::ofstream out(c, std::ios::binary | std::ios::trunc);
      out << item.bytes;
    }
    try {
      songs.reloadEntry(2, 0);
      FAIL() << "read a bad song file";
    } catch (const Song::UnsupportedSchema& error) {
      EXPECT_TRUE(item.start.empty()) << error.what();
      EXPECT_EQ(error.found(), 99);
    } catch (const SongFile::LoadError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(item.start, 0), 0u) << error.what();
    }
    EXPECT_EQ(fileText(c), item.bytes);
    EXPECT_EQ(songs.current()->song.name, "Song A");
    EXPECT_FALSE(songs.entrySong(2));
  }
}

// A full disk (a file-size limit in a child): the autosave fails with "File
// too large", the process lives on and the old file is intact.
TEST(EngineShow, AFullDiskFailsTheWriteAndKeepsTheOldFile) {
  ShowRig rig(1);
  auto& songs = rig.engine->songs();
  songs.loadSetlist(rig.setlistFile);
  const fs::path file = rig.show / "Song A" / "Song A.zuvoror";
  const std::string before = fileText(file);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    songs.updateSong([](Song& s) { s.countInBars = 2; });
    songs.flushPendingSaves();
    const std::string expected =
        "Autosave of 'Song A' failed: Could not write \"" + file.string() + "\": File too large";
    const bool failed = rig.logHas(expected);
    _exit(failed && songs.current()->isDirty ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fileText(file), before);
}

// A held song taken out to load its entry goes back when the load fails;
// a new show whose first entry cannot be made current leaves no old song
// standing for one of its entries.
TEST(EngineShow, FailedLoadsLoseNeitherHeldEditsNorEntries) {
  ShowRig rig(2);
  auto& songs = rig.engine->songs();
  songs.setAutosaveEnabled(false);
  songs.loadSetlist(rig.setlistFile);
  songs.updateSong([](Song& s) { s.countInBars = 2; });
  songs.reloadEntry(1, 0);
  ASSERT_EQ(rig.engine->state().heldSongs.size(), 1u);
  fs::remove(rig.show / "Song A" / "drums.wav");
  EXPECT_THROW(songs.reloadEntry(0, 0), SongFile::LoadError);
  ASSERT_EQ(rig.engine->state().heldSongs.size(), 1u);
  EXPECT_EQ(rig.engine->state().heldSongs.begin()->second.song.countInBars, 2);
  EXPECT_TRUE(rig.engine->state().hasUnsavedChanges);
  EXPECT_EQ(rig.engine->state().openDepth, 0);

  // Another show whose first song is missing.
  SongRig::stem(rig.show / "Song A", "drums.wav", 0, 4800);
  songs.reloadEntry(0, 0);
  ASSERT_EQ(rig.engine->state().currentEntryIndex, 0);
  const fs::path other = rig.dir / "Other";
  fs::create_directories(other);
  Setlist setlist;
  setlist.name = "Other";
  SetlistEntry missing;
  missing.path = "Gone";
  setlist.entries.push_back(missing);
  SetlistFile::save(setlist, other / "Other.zararureze");
  EXPECT_THROW(songs.loadSetlist(other), SongFile::LoadError);
  EXPECT_EQ(rig.engine->state().setlist->name, "Other");
  EXPECT_FALSE(rig.engine->state().currentEntryIndex);
  ASSERT_TRUE(songs.current());
  EXPECT_FALSE(songs.current()->entryIndex);
  EXPECT_FALSE(songs.entrySong(0));
}

// A read-only song folder: the autosave fails with the system's reason and
// the file stays as it was. Root writes anywhere, so the write runs in a
// child that gave up root.
TEST(EngineShow, AReadOnlyFolderFailsTheWrite) {
  ShowRig rig(1);
  auto& songs = rig.engine->songs();
  songs.loadSetlist(rig.setlistFile);
  const fs::path folder = rig.show / "Song A";
  const fs::path file = folder / "Song A.zuvoror";
  const std::string before = fileText(file);
  fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
    songs.updateSong([](Song& s) { s.countInBars = 2; });
    songs.flushPendingSaves();
    const bool failed = rig.logHas("Autosave of 'Song A' failed: Could not write \"" +
                                   file.string() + "\": Permission denied");
    _exit(failed && songs.current()->isDirty ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fileText(file), before);
}

// The planned match of an entry that follows a tempo-matched one, and its
// played length at the matched tempo.
TEST(EngineShow, PlannedMatchesAndPlayedLengths) {
  ShowRig rig(2);
  const fs::path b = rig.show / "Song B" / "Song B.zuvoror";
  Song songB = SongFile::load(b);
  songB.tempoMap = TempoMap({TempoEvent{0, 100.0, std::nullopt, std::nullopt}}, {MeterEvent{}});
  SongFile::save(songB, b);
  Setlist setlist = SetlistFile::load(rig.setlistFile);
  setlist.entries[0].atEnd = SongEnd::continueIntoNext();
  setlist.entries[0].matchTempo = true;
  SetlistFile::save(setlist, rig.setlistFile);
  auto& songs = rig.engine->songs();
  songs.loadSetlist(rig.setlistFile);
  EXPECT_DOUBLE_EQ(songs.matchFactor(0), 1.0);
  EXPECT_NEAR(songs.matchFactor(1), 1.2, 1e-9);
  const double own = SongLength::playedListedSeconds(songB);
  ASSERT_TRUE(songs.entryPlayedSeconds(1));
  EXPECT_NEAR(*songs.entryPlayedSeconds(1), own / 1.2, 1e-6);
  // Without the match the factor is 1 again (the cache follows the change).
  songs.updateSetlist("No match", [](Setlist& s) { s.entries[0].matchTempo = false; });
  EXPECT_DOUBLE_EQ(songs.matchFactor(1), 1.0);
  // A missing song has no length.
  fs::remove_all(rig.show / "Song B");
  EXPECT_FALSE(songs.entryPlayedSeconds(1));
}

}  // namespace
}  // namespace tavrin
