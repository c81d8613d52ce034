#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Fixtures.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/setlist/BackupStore.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/setlist/SetlistRemoval.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "TavrinCore/song/SongLength.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

fs::path folderWith(const fs::path& folder, std::initializer_list<const char*> files) {
  fs::create_directories(folder);
  for (const char* f : files) writeFileAtomically(folder / f, "x");
  return folder;
}

TEST(SongFolders, WhatCountsAsASongFolder) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::initializer_list<const char*> files;
    bool song;
  };
  const Case cases[] = {
      {"mix", {"Mix.WAV"}, true},
      {"hidden audio", {".take.wav"}, true},
      {"hidden song", {".song.zuvoror"}, false},
      {"upper song", {"Song.ZUVOROR"}, true},
      {"older song", {"song.tavrin.json"}, true},
      {"upper older song", {"song.TAVRIN.JSON"}, false},
      {"flac", {"Take.flac"}, false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SetlistFile::isSongFolder(folderWith(dir / c.name, c.files)), c.song);
  }
  writeFileAtomically(dir / "file.wav", "x");
  EXPECT_FALSE(SetlistFile::isSongFolder(dir / "file.wav"));
  EXPECT_FALSE(SetlistFile::isSongFolder(dir / "nothing"));
}

TEST(SongFolders, ScanningMakesAShowInNaturalOrder) {
  test::TempDir dir;
  const fs::path show = dir / "Gig";
  folderWith(show / "Song 10", {"a.wav"});
  folderWith(show / "Song 2", {"b.zuvoror"});
  folderWith(show / "song 3", {"c.tvsong"});
  folderWith(show / "Notes", {"readme.txt"});
  writeFileAtomically(show / "loose.wav", "x");
  const Setlist s = SetlistFile::scan(show);
  EXPECT_EQ(s.name, "Gig");
  ASSERT_EQ(s.entries.size(), 3u);
  EXPECT_EQ(s.entries[0].path, "Song 2");
  EXPECT_EQ(s.entries[1].path, "song 3");
  EXPECT_EQ(s.entries[2].path, "Song 10");
  EXPECT_EQ(s.entries[0].atEnd, SongEnd::stop());
  EXPECT_EQ(SetlistFile::scan(show, std::string("Friday")).name, "Friday");
  EXPECT_THROW(SetlistFile::scan(dir / "missing"), std::exception);
}

TEST(SongFolders, EntryPathsAndInsertion) {
  test::TempDir dir;
  const fs::path show = dir / "Show";
  fs::create_directories(show / "Songs" / "Intro");
  fs::create_directories(dir / "Shared" / "Encore");
  EXPECT_EQ(Setlist::entryPath(show / "Songs" / "Intro", show), "Songs/Intro");
  EXPECT_EQ(Setlist::entryPath(dir / "Shared" / "Encore", show),
            (dir / "Shared" / "Encore").string());
  EXPECT_EQ(Setlist::entryPath(show, show), show.string());
  EXPECT_EQ(Setlist::entryPath(dir / "Show2", show), (dir / "Show2").string());

  Setlist s;
  s.entries.resize(2);
  s.entries[0].path = "first";
  s.entries[1].path = "second";
  s.defaultAtEnd = SongEnd::continueIntoNext();
  const auto added =
      s.insertEntries({show / "Songs" / "Intro", dir / "Shared" / "Encore"}, show, -3);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(s.entries[0], added[0]);
  EXPECT_EQ(s.entries[1], added[1]);
  EXPECT_EQ(s.entries[2].path, "first");
  EXPECT_EQ(added[0].atEnd, SongEnd::continueIntoNext());
  EXPECT_FALSE(added[0].bookmark);
  EXPECT_TRUE(added[1].bookmark);
  EXPECT_NE(added[0].id, added[1].id);
  s.insertEntries({show / "Songs" / "Intro"}, show, 99);
  EXPECT_EQ(s.entries.back().path, "Songs/Intro");
  EXPECT_TRUE(s.insertEntries({}, show, 0).empty());
}

TEST(SetlistRemoval, WhereTheSetGoesOn) {
  const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), d = Uuid::random();
  using R = SetlistRemoval::Continuation;
  struct Case {
    const char* name;
    std::vector<Uuid> before, after;
    std::optional<R> result;
  };
  const Case cases[] = {
      {"middle removed", {a, b, c, d}, {a, c, d}, R{1, false}},
      {"last removed", {a, b, c}, {a, b}, R{1, true}},
      {"first two removed", {a, b, c}, {c}, R{0, false}},
      {"only reordered", {a, b}, {b, a}, R{0, false}},
      {"everything removed", {a, b}, {}, std::nullopt},
      {"from nothing", {}, {a}, R{0, false}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(SetlistRemoval::continuation(k.before, k.after), k.result);
  }
}

Song songWith(std::vector<Track> tracks) {
  std::vector<TrackNode> nodes;
  for (auto& t : tracks) nodes.push_back(TrackNode::track(std::move(t)));
  return Song::make(Uuid::random(), "S", TempoMap(), TimecodeDomain::defaultDomain(),
                    std::move(nodes));
}

AudioFileRef file(int64_t frames) {
  AudioFileRef ref;
  ref.path = "a.wav";
  ref.sampleRate = 48000;
  ref.frames = frames;
  return ref;
}

TEST(SongLength, ListedAndPlayedSeconds) {
  Song song = songWith({Track::make(Uuid::random(), "A", file(48000 * 180)),
                        Track::make(Uuid::random(), "B", file(48000 * 90))});
  EXPECT_DOUBLE_EQ(SongLength::listedSeconds(song), 180.0);
  song.endTick = 960 * 4 * 10;  // ten bars at the default tempo
  EXPECT_DOUBLE_EQ(SongLength::listedSeconds(song), song.tempoMap.seconds(960 * 4 * 10));
  EXPECT_LT(SongLength::listedSeconds(song), 180.0);

  Song cleared = songWith({Track::make(Uuid::random(), "A", file(48000 * 180), false, false, 0,
                                       OutputRouting::inherit(), {}, false, std::nullopt, true),
                           Track::make(Uuid::random(), "B", AudioFileRef::noFile())});
  EXPECT_DOUBLE_EQ(SongLength::listedSeconds(cleared),
                   cleared.tempoMap.seconds(cleared.contentEndTick()));

  Song warped = songWith({Track::make(Uuid::random(), "A", file(48000 * 300))});
  warped.warp = Warp::make(1.25, 0);
  EXPECT_DOUBLE_EQ(SongLength::playedListedSeconds(warped), 240.0);
  warped.warp.reset();
  EXPECT_DOUBLE_EQ(SongLength::playedListedSeconds(warped), 300.0);
}

TEST(ShowFiles, WritingASetlistBacksUpAndMovesToTheCurrentName) {
  test::TempDir dir;
  ManualClock clock(Clock::TimePoint(std::chrono::seconds(1741986309)));
  BackupStore store(600, 10, clock, TimeZone::utc());
  std::vector<std::string> log;
  const fs::path old = dir / "Gig.setlist.json";
  Setlist s;
  s.name = "Gig";
  SetlistFile::save(s, old);
  const std::string oldBytes = readWholeFile(old);
  s.name = "Gig, later";
  const fs::path written =
      ShowFiles::writeSetlist(s, old, &store, [&](const std::string& l) { log.push_back(l); });
  EXPECT_EQ(written, dir / "Gig.zararureze");
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(SetlistFile::load(written).name, "Gig, later");
  EXPECT_EQ(log, std::vector<std::string>{"Renamed Gig.setlist.json \u2192 Gig.zararureze"});
  const auto copies = store.backups(dir.path(), "Gig (setlist)");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(readWholeFile(copies[0].url), oldBytes);
  EXPECT_EQ(ShowFiles::setlistFileChoice(dir.path()).chosen, written);
  EXPECT_EQ(ShowFiles::newSetlistURL(dir.path()), dir / "show.zararureze");

  // A backup that cannot be made is logged and the save goes on.
  log.clear();
  fs::remove_all(dir / "Backups");
  writeFileAtomically(dir / "Backups", "in the way");
  clock.advance(std::chrono::seconds(601));
  s.name = "Gig, final";
  ShowFiles::writeSetlist(s, written, &store, [&](const std::string& l) { log.push_back(l); });
  EXPECT_EQ(SetlistFile::load(written).name, "Gig, final");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Backup of Gig.zararureze failed: ", 0), 0u);
}

}  // namespace
}  // namespace tavrin

namespace tavrin {

TEST(ShowFiles, OnlyRegularFilesAreChosenAsShowFiles) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  Setlist s;
  s.name = "Gig";
  SetlistFile::save(s, dir / "B.zararureze");
  // A FIFO would hang the opening, a folder would fail it; both would win the
  // choice today by name or by date.
  ASSERT_EQ(::mkfifo((dir / "A.zararureze").c_str(), 0600), 0);
  fs::create_directory(dir / "A.tvsetlist");
  ASSERT_EQ(::mkfifo((dir / "B.setlist.json").c_str(), 0600), 0);
  const auto later = fs::last_write_time(dir / "B.zararureze") + std::chrono::seconds(10);
  for (const char* n : {"A.zararureze", "A.tvsetlist", "B.setlist.json"})
    fs::last_write_time(dir / n, later);

  EXPECT_EQ(ShowFiles::setlistFileChoice(dir.path()).chosen, dir / "B.zararureze");
  EXPECT_EQ(ShowFiles::setlistFileChoiceFor(dir / "B.zararureze").chosen, dir / "B.zararureze");
  EXPECT_EQ(test::messageOf([&] { SetlistFile::load(dir / "A.zararureze"); }),
            "Could not read A.zararureze: Could not read \"" + (dir / "A.zararureze").string() +
                "\": it is not a regular file");
}

}  // namespace tavrin
