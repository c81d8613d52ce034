#include <gtest/gtest.h>

#include <chrono>

#include "TavrinCore/library/SongLibrary.h"
#include "TavrinCore/library/SongLibraryStore.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFile.h"
#include "support/TempDir.h"

namespace tavrin {

namespace fs = std::filesystem;
using Date = SongLibrary::Date;
using Facts = SongLibrary::Facts;
using test::TempDir;

namespace {

Date at(double seconds) {
  return Date{} + std::chrono::seconds(1'700'000'000) +
         std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

Facts facts(const std::string& name, std::optional<Uuid> id = {}, std::optional<double> tempo = {},
            std::optional<std::string> key = {}) {
  Facts f;
  f.name = name;
  f.songID = id;
  f.tempo = tempo;
  f.key = key;
  return f;
}

fs::path makeSongFolder(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  Song song = Song::make(Uuid::random(), name);
  SongFile::save(song, folder / "song.zuvoror");
  return folder;
}

}  // namespace

TEST(SongLibrary, File) {
  EXPECT_EQ(SongLibrary::decode("{}"), SongLibrary{});
  struct Bad {
    const char* name;
    const char* text;
  };
  const Bad bad[] = {
      {"item without instruments",
       R"({"songs":[{"id":"C0DDC0DD-0000-4000-8000-000000000001","path":"/a","name":"a","shows":[]}]})"},
      {"wrong type",
       R"({"songs":[{"id":"C0DDC0DD-0000-4000-8000-000000000001","path":1,"name":"a","instruments":[],"shows":[]}]})"},
      {"bad date",
       R"({"songs":[{"id":"C0DDC0DD-0000-4000-8000-000000000001","path":"/a","name":"a","instruments":[],"shows":[],"modified":"yesterday"}]})"},
      {"not json", "{"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(SongLibrary::decode(c.text), std::exception);
  }

  SongLibrary lib = SongLibrary::decode(
      R"({"version":7,"songs":[{"id":"c0ddc0dd-0000-4000-8000-000000000001","path":"\/Shows\/A",)"
      R"("name":"A","instruments":[],"shows":[{"path":"/Shows/s.json","name":"S",)"
      R"("lastPlayed":"2024-05-01T20:15:00Z"}],"unknown":1}]})");
  EXPECT_EQ(lib.version, 7);
  ASSERT_EQ(lib.songs.size(), 1u);
  EXPECT_EQ(isoDate(*lib.songs[0].shows[0].lastPlayed), "2024-05-01T20:15:00Z");
  const std::string written = lib.encode();
  EXPECT_NE(written.find("\"version\": 7"), std::string::npos);
  EXPECT_NE(written.find(R"("path": "\/Shows\/A")"), std::string::npos);
  EXPECT_NE(written.find("C0DDC0DD-0000-4000-8000-000000000001"), std::string::npos);
  for (const char* absent : {"bookmark", "songID", "tempo", "\"key\"", "seconds", "modified",
                             "savedBy", "savedAt", "lastOpened"})
    EXPECT_EQ(written.find(absent), std::string::npos) << absent;
  EXPECT_EQ(SongLibrary::decode(written), lib);
}

TEST(SongLibrary, KeysNameOneItemPerFolder) {
  TempDir dir;
  fs::create_directories(dir / "Song");
  fs::create_directory_symlink(dir / "Song", dir / "Link");
  fs::create_directories(dir / "song");
  SongLibrary lib;
  const auto id = lib.noteFolder(dir / "Song", std::nullopt);
  for (const fs::path& same : {dir.path() / "Song/", dir.path() / "./Song", dir.path() / "Link",
                               dir.path() / "x/../Song"}) {
    SCOPED_TRACE(same.string());
    EXPECT_EQ(lib.noteFolder(same, std::nullopt), id);
  }
  EXPECT_NE(lib.noteFolder(dir / "song", std::nullopt), id);
  EXPECT_EQ(lib.songs.size(), 2u);
  // Canonically equal spellings of a missing folder are one key.
  EXPECT_TRUE(SongLibrary::samePath("/x/\xC3\xA9", "/x/e\xCC\x81"));
  EXPECT_FALSE(SongLibrary::samePath("/x/A", "/x/a"));
}

TEST(SongLibrary, NotingShowsSavesAndPlays) {
  const Uuid songID = Uuid::random();
  SongLibrary lib;
  lib.noteShow("/s1.json", "One", {{"/A", facts("Alpha", songID, 120, "G")}, {"/B", std::nullopt}},
               at(0));
  lib.noteShow("/s2.json", "Two", {{"/A", facts("Alpha 2", std::nullopt, std::nullopt)}}, at(10));
  ASSERT_EQ(lib.songs.size(), 2u);
  const auto& a = lib.songs[0];
  EXPECT_EQ(a.name, "Alpha 2");
  EXPECT_EQ(a.songID, songID);  // kept
  EXPECT_EQ(a.tempo, std::nullopt);
  EXPECT_EQ(a.key, std::nullopt);  // cleared
  EXPECT_EQ(lib.songs[1].name, "B");
  ASSERT_EQ(a.shows.size(), 2u);

  // A show with no songs drops its uses and keeps the items.
  lib.noteShow("/s1.json", "One", {}, at(20));
  EXPECT_EQ(lib.songs.size(), 2u);
  EXPECT_EQ(lib.songs[0].shows.size(), 1u);
  EXPECT_TRUE(lib.songs[1].shows.empty());

  // Played: known show changes lastPlayed only; a new show gets both dates.
  lib.notePlayed("/A", "/s2.json", "ignored", at(30));
  EXPECT_EQ(lib.songs[0].shows[0], (SongLibrary::ShowUse{"/s2.json", "Two", at(10), at(30)}));
  lib.notePlayed("/A", "/s3.json", "Three", at(40));
  EXPECT_EQ(lib.songs[0].shows[1], (SongLibrary::ShowUse{"/s3.json", "Three", at(40), at(40)}));
  lib.notePlayed("/C", "/s3.json", "Three", at(50));
  EXPECT_EQ(lib.songs[2].name, "C");

  Facts saved = facts("Alpha 3");
  lib.noteSaved("/A", saved, std::string("/s2.json"), at(60));
  EXPECT_EQ(lib.songs[0].savedBy, "/s2.json");
  EXPECT_EQ(lib.songs[0].savedAt, at(60));
}

TEST(SongLibrary, MovingAndRemoving) {
  SongLibrary lib;
  lib.noteShow("/s1.json", "One", {{"/A", std::nullopt}}, at(0));
  lib.noteShow("/s2.json", "Two", {{"/A", std::nullopt}, {"/B", std::nullopt}}, at(0));
  const Uuid a = lib.songs[0].id, b = lib.songs[1].id;
  lib.move(a, "/B");
  ASSERT_EQ(lib.songs.size(), 1u);
  EXPECT_EQ(lib.songs[0].id, b);
  ASSERT_EQ(lib.songs[0].shows.size(), 2u);
  EXPECT_EQ(lib.songs[0].shows[1].path, "/s1.json");
  lib.move(b, "/C/");
  EXPECT_EQ(lib.songs[0].path, "/C");
  lib.move(Uuid::random(), "/D");
  lib.remove({b, Uuid::random()});
  EXPECT_TRUE(lib.songs.empty());
}

TEST(SongLibrary, Queries) {
  const Uuid id = Uuid::random();
  SongLibrary lib;
  lib.noteShow("/s1.json", "One", {{"/A", facts("a", id)}, {"/AB", facts("ab", id)}}, at(0));
  lib.noteShow("/s2.json", "Two", {{"/A", std::nullopt}, {"/AB", std::nullopt}}, at(0));
  lib.noteFolder("/N", facts("n"));
  lib.noteFolder("/M", facts("m"));
  EXPECT_EQ(lib.copies("/A").size(), 1u);
  EXPECT_TRUE(lib.copies("/N").empty());  // no song id: no copies
  EXPECT_EQ(lib.foldersUsedElsewhere("/A", "/s1.json"), std::vector<fs::path>{"/A"});
  EXPECT_TRUE(lib.foldersUsedElsewhere("/A", "/s3.json").size() == 1u);
  EXPECT_EQ(lib.otherShows("/A", std::string("/s1.json")).size(), 1u);
  EXPECT_EQ(lib.otherShows("/A", std::nullopt).size(), 2u);
  EXPECT_TRUE(lib.otherShows("/Z", std::nullopt).empty());
}

TEST(SongLibrary, ChangeSinceLastPlay) {
  struct Case {
    const char* name;
    double modifiedAfterPlay;
    std::optional<std::string> savedBy;
    double savedAtOffset;  // from the modification
    bool change;
    std::optional<std::string> by;
  };
  const Case cases[] = {
      {"2 s is the same moment", 2.0, {}, 0, false, {}},
      {"2.5 s is a change", 2.5, {}, 0, true, {}},
      {"saved through this show", 10, std::string("/s1.json"), 0, false, {}},
      {"saved through a known show", 10, std::string("/s2.json"), 1.5, true, std::string("Two")},
      {"saved through an unknown show", 10, std::string("/x/Other.setlist.json"), 0, true,
       std::string("Other")},
      {"saved 3 s apart", 10, std::string("/s2.json"), 3, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SongLibrary lib;
    lib.noteShow("/s2.json", "Two", {{"/A", std::nullopt}}, at(0));
    lib.notePlayed("/A", "/s1.json", "One", at(100));
    const Date modified = at(100 + c.modifiedAfterPlay);
    if (c.savedBy) {
      Facts f = facts("A");
      f.modified = modified + std::chrono::milliseconds(int64_t(c.savedAtOffset * 1000));
      lib.noteSaved("/A", f, c.savedBy, at(0));
    }
    const auto change = lib.change("/A", "/s1.json", modified);
    ASSERT_EQ(change.has_value(), c.change);
    if (change) {
      EXPECT_EQ(change->lastPlayed, at(100));
      EXPECT_EQ(change->by, c.by);
    }
  }
  SongLibrary lib;
  EXPECT_FALSE(lib.change("/A", "/s1.json", at(0)));
}

TEST(SongLibrary, FactsOfASong) {
  Song song = Song::make(Uuid::random(), "Tune");
  for (const char* name : {"Trumpet", " trumpet ", "", "Bass"})
    song.scoreLanes.push_back(json::Value{{"name", name}});
  const Facts f = Facts::of(song, at(5));
  EXPECT_EQ(f.instruments, (std::vector<std::string>{"Trumpet", "Bass"}));
  EXPECT_EQ(f.name, "Tune");
  EXPECT_EQ(f.songID, song.id);
  EXPECT_EQ(f.tempo, 120.0);
  EXPECT_EQ(f.key, std::nullopt);  // a song without a key
  EXPECT_EQ(f.modified, at(5));
}

TEST(SongLibrary, Pruning) {
  TempDir dir;
  writeFileAtomically(dir / "kept.json", "{}");
  SongLibrary lib;
  const std::string base = dir.path().string();
  lib.noteShow(base + "/kept.json", "K", {{"/A", std::nullopt}}, at(0));
  lib.noteShow(base + "/gone.json", "G", {{"/A", std::nullopt}}, at(0));
  lib.noteShow("/no/such/folder/x.json", "X", {{"/A", std::nullopt}}, at(0));
  lib.pruneShows([](const std::string& p) { return fs::exists(p); });
  ASSERT_EQ(lib.songs[0].shows.size(), 2u);
  EXPECT_EQ(lib.songs[0].shows[0].name, "K");
  EXPECT_EQ(lib.songs[0].shows[1].name, "X");
}

// ---- the store ----

namespace {
struct StoreFixture {
  TempDir dir;
  ManualHostClock hostClock;
  MainQueue queue{hostClock};
  ManualClock clock{at(0)};
  std::vector<std::string> logged;
  std::unique_ptr<SongLibraryStore> open(std::optional<fs::path> file) {
    auto store = std::make_unique<SongLibraryStore>(std::move(file), queue, clock);
    store->log = [this](std::string_view line) { logged.emplace_back(line); };
    return store;
  }
};
}  // namespace

TEST(SongLibraryStore, UnreadableFileIsSetAside) {
  StoreFixture f;
  const fs::path file = f.dir / "library.json";
  writeFileAtomically(file, "not json");
  auto store = f.open(file);
  EXPECT_TRUE(store->library()->songs.empty());
  const fs::path aside = f.dir / "library.unreadable-1700000000.json";
  EXPECT_TRUE(fs::exists(aside));
  EXPECT_FALSE(fs::exists(file));
  store->notePlayed(f.dir / "A", f.dir / "s.json", "S");
  EXPECT_EQ(SongLibrary::decode(readWholeFile(file)).songs.size(), 1u);

  // In the same second a second unreadable file cannot be set aside over the
  // first: the store leaves it in place and writes nothing this run.
  store.reset();
  writeFileAtomically(file, "[broken");
  auto again = f.open(file);
  EXPECT_EQ(readWholeFile(aside), "not json");
  again->notePlayed(f.dir / "B", f.dir / "s.json", "S");
  EXPECT_EQ(readWholeFile(file), "[broken");
  EXPECT_EQ(again->writesDone(), 0);
}

TEST(SongLibraryStore, WritesAtOnceOrDebounced) {
  StoreFixture f;
  const fs::path file = f.dir / "deep/library.json";
  auto store = f.open(file);
  store->notePlayed("/A", "/s.json", "S");
  EXPECT_EQ(store->writesDone(), 1);
  EXPECT_TRUE(fs::exists(file));

  // An equal commit publishes nothing and writes nothing.
  int published = 0;
  auto sub = store->library().subscribe([&](const SongLibrary&) { ++published; });
  f.clock.set(at(0));
  store->notePlayed("/A", "/s.json", "S");
  EXPECT_EQ(published, 0);
  EXPECT_EQ(store->writesDone(), 1);

  store->writesInBackground = true;
  for (int i = 0; i < 3; ++i) {
    f.clock.set(at(i + 1));
    store->notePlayed("/A", "/s" + std::to_string(i) + ".json", "S");
    f.queue.advance(f.hostClock, 0.1);
  }
  EXPECT_EQ(store->writesDone(), 1);
  f.queue.advance(f.hostClock, 0.3);
  store->flush();  // waits for the queued write
  EXPECT_EQ(store->writesDone(), 2);
  EXPECT_EQ(SongLibrary::decode(readWholeFile(file)).songs[0].shows.size(), 4u);

  // flush right after a change writes at once.
  f.clock.set(at(100));
  store->notePlayed("/B", "/s.json", "S");
  store->flush();
  EXPECT_EQ(SongLibrary::decode(readWholeFile(file)).songs.size(), 2u);
}

TEST(SongLibraryStore, WithoutAFileNothingIsWritten) {
  StoreFixture f;
  auto store = f.open(std::nullopt);
  store->notePlayed("/A", "/s.json", "S");
  store->flush();
  EXPECT_EQ(store->writesDone(), 0);
  EXPECT_EQ(store->library()->songs.size(), 1u);
}

TEST(SongLibraryStore, FailedWriteIsLogged) {
  StoreFixture f;
  writeFileAtomically(f.dir / "plain", "x");
  auto store = f.open(f.dir / "plain/library.json");
  store->notePlayed("/A", "/s.json", "S");
  ASSERT_EQ(f.logged.size(), 1u);
  EXPECT_EQ(f.logged[0].rfind("the song library could not be written: ", 0), 0u) << f.logged[0];
  EXPECT_EQ(store->library()->songs.size(), 1u);
}

TEST(SongLibraryStore, PresenceFollowsMovedFolders) {
  StoreFixture f;
  const fs::path file = f.dir / "library.json";
  auto store = f.open(file);
  const auto ids = store->addFolders({makeSongFolder(f.dir / "Moved", "M") / "song.zuvoror",
                                      makeSongFolder(f.dir / "Deleted", "D")});
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(store->library()->songs[0].path, SongLibrary::key(f.dir / "Moved"));
  EXPECT_EQ(store->library()->songs[0].name, "M");
  fs::rename(f.dir / "Moved", f.dir / "Renamed");
  fs::remove_all(f.dir / "Deleted");
  store->refreshPresence();
  EXPECT_EQ(store->library()->songs[0].path, SongLibrary::key(f.dir / "Renamed"));
  EXPECT_EQ(store->missing().value(), std::set<Uuid>{ids[1]});
  EXPECT_EQ(SongLibrary::decode(readWholeFile(file)).songs[0].path,
            SongLibrary::key(f.dir / "Renamed"));
  store->remove({ids[1]});
  EXPECT_TRUE(store->missing()->empty());
}

TEST(SongLibraryStore, NotingAShow) {
  StoreFixture f;
  makeSongFolder(f.dir / "One", "First");
  makeSongFolder(f.dir / "Two", "Second");
  Setlist setlist;
  setlist.name = "Show";
  setlist.entries.resize(3);
  setlist.entries[0].path = "One";
  setlist.entries[1].path = "One/song.zuvoror";
  setlist.entries[2].path = (f.dir / "Two").string();
  const fs::path setlistURL = f.dir / "show.setlist.json";
  EXPECT_EQ(SongLibraryStore::folders(setlist, setlistURL).size(), 2u);

  auto store = f.open(std::nullopt);
  store->readsInBackground = true;
  store->noteShow(setlist, setlistURL);
  ASSERT_EQ(store->library()->songs.size(), 2u);
  EXPECT_EQ(store->library()->songs[0].name, "One");  // folder name until the facts arrive
  // The facts arrive through the main queue once the background read is done.
  store->waitForBackgroundReads();
  EXPECT_EQ(store->library()->songs[0].name, "One");
  f.queue.runDue();
  EXPECT_EQ(store->library()->songs[0].name, "First");
  EXPECT_EQ(store->library()->songs[1].name, "Second");
  EXPECT_TRUE(SongLibraryStore::needsFacts(f.dir / "Three", store->library().value()));
  // Unchanged song files are not read again; a touched one is.
  const auto file = f.dir / "One/song.zuvoror";
  EXPECT_FALSE(SongLibraryStore::needsFacts(f.dir / "One", store->library().value()));
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  EXPECT_TRUE(SongLibraryStore::needsFacts(f.dir / "One", store->library().value()));
  EXPECT_FALSE(SongLibraryStore::needsFacts(f.dir / "Two", store->library().value()));
  // A song file touched by less than a second counts as unchanged.
  store->noteShow(setlist, setlistURL);
  store->waitForBackgroundReads();
  f.queue.runDue();
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::milliseconds(500));
  EXPECT_FALSE(SongLibraryStore::needsFacts(f.dir / "One", store->library().value()));
}

}  // namespace tavrin

namespace tavrin {

// Dates come from a file anyone may hand over; those the clock cannot hold read as absent
// instead of overflowing.
TEST(SongLibraryDates, ReadOnlyDatesTheClockCanHold) {
  const struct {
    const char* text;
    bool reads;
  } cases[] = {
      {"2024-05-01T20:15:00Z", true},  {"1700-01-01T00:00:00Z", true},
      {"2261-12-31T23:59:59Z", true},  {"1699-12-31T23:59:59Z", false},
      {"2262-01-01T00:00:00Z", false}, {"9999-12-31T23:59:59Z", false},
      {"2024-02-30T00:00:00Z", false}, {"2024-05-01 20:15:00Z", false},
  };
  for (const auto& c : cases) {
    const auto date = parseIsoDate(c.text);
    EXPECT_EQ(date.has_value(), c.reads) << c.text;
    if (date) {
      EXPECT_EQ(isoDate(*date), c.text);
    }
  }
}

}  // namespace tavrin
