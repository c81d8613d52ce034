#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/setlist/BackupStore.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "TavrinCore/song/SongFile.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

Song songNamed(const std::string& name) {
  return Song::make(Uuid::random(), name);
}

struct Saves {
  ManualClock clock{Clock::TimePoint(std::chrono::seconds(1741986309))};
  BackupStore store{600, 10, clock, TimeZone::utc()};
  std::vector<std::string> log;

  fs::path write(const Song& song, const fs::path& folder, std::optional<fs::path> current,
                 std::optional<fs::path> show = std::nullopt) {
    return ShowFiles::writeSong(song, folder, current, show, &store,
                                [&](const std::string& l) { log.push_back(l); });
  }
};

}  // namespace

TEST(ShowFiles, SafeFileNames) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"A/B: Live", "A-B- Live"},
      {"...hidden", "hidden"},
      {" . .x", "x"},  // never a hidden file
      {"  ..x  ", "x"},
      {"Tab\there", "Tabhere"},
      {"Line\nbreak", "Linebreak"},
      {"\u00A0Caf\u00E9\u00A0", "Caf\u00E9"},
      {"   ", ""},
      {"../../escape", "-..-escape"},
      {std::string(250, 'a'), std::string(200, 'a')},
      {std::string(199, 'a') + " " + std::string(50, 'b'), std::string(199, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShowFiles::safeFileName(c.name), c.expected);
  }
  // Characters, not bytes, are counted: 250 "é" keep 200 of them.
  std::string accents;
  for (int i = 0; i < 250; ++i) accents += "\u00E9";
  EXPECT_EQ(ShowFiles::safeFileName(accents), accents.substr(0, 400));
}

TEST(ShowFiles, SongFileNamesAndBackupPlaces) {
  test::TempDir dir;
  const fs::path folder = dir / "Intro";
  fs::create_directories(folder);
  struct Case {
    const char* name;
    std::string song;
    fs::path folder;
    std::optional<fs::path> current;
    fs::path expected;
  };
  const Case cases[] = {
      {"named after the song", "Intro Live", folder, std::nullopt, folder / "Intro Live.zuvoror"},
      {"a blank name takes the folder's", "   ", folder, std::nullopt, folder / "Intro.zuvoror"},
      {"a folder of dots gives Song", "", dir / "...", std::nullopt, dir / "..." / "Song.zuvoror"},
      {"the present file keeps its name", "New Title", folder, folder / "Old Title.zuvoror",
       folder / "Old Title.zuvoror"},
      {"the older extension moves on", "New Title", folder, folder / "X.TVSONG",
       folder / "X.zuvoror"},
      {"the oldest name is replaced", "Intro", folder / "", folder / "song.tavrin.json",
       folder / "Intro.zuvoror"},
      {"a file of another folder", "Intro", folder, dir / "Elsewhere" / "Intro.zuvoror",
       folder / "Intro.zuvoror"},
      {"a path with dots in it", "Intro", folder, folder / "sub" / ".." / "Keep.zuvoror",
       folder / "Keep.zuvoror"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShowFiles::songFileURL(songNamed(c.song), c.folder, c.current), c.expected);
  }

  // Backups of a show's songs go to the show, one folder per song.
  const fs::path show = dir / "Show";
  const fs::path song = show / "Songs" / "Intro";
  fs::create_directories(song);
  auto place = ShowFiles::songBackupPlace(song, show);
  EXPECT_EQ(place.root, show);
  EXPECT_EQ(place.key, "Intro");
  place = ShowFiles::songBackupPlace(song, std::nullopt);
  EXPECT_EQ(place.root, song);
  EXPECT_EQ(place.key, "");
  SetlistFile::save(Setlist{}, show / "Songs" / "Set.zararureze");
  place = ShowFiles::songBackupPlace(song / "", std::nullopt);
  EXPECT_EQ(place.root, show / "Songs");
  EXPECT_EQ(place.key, "Intro");
}

TEST(ShowFiles, WritingASongBacksUpTheFileItReplaces) {
  test::TempDir dir;
  const fs::path show = dir / "Show";
  const fs::path folder = show / "Intro";
  fs::create_directories(folder);
  Saves saves;

  // A new song: nothing to back up.
  Song song = songNamed("Intro");
  const fs::path file = saves.write(song, folder, std::nullopt, show);
  EXPECT_EQ(file, folder / "Intro.zuvoror");
  EXPECT_EQ(SongFile::load(file), song);
  EXPECT_TRUE(saves.store.backups(show, "Intro").empty());

  // Saved again after the throttle: the earlier file is copied first.
  const std::string before = readWholeFile(file);
  saves.clock.advance(std::chrono::seconds(601));
  song.countInBars = 2;
  EXPECT_EQ(saves.write(song, folder, file, show), file);
  EXPECT_EQ(SongFile::load(file).countInBars, 2);
  auto copies = saves.store.backups(show, "Intro");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(readWholeFile(copies[0].url), before);
  EXPECT_EQ(copies[0].url.filename(), "2025-03-14 21.15.10.zuvoror.bak");
  EXPECT_TRUE(saves.log.empty());

  // An older file moves to the current name; its content is backed up first.
  writeFileAtomically(folder / "X.TVSONG", SongFile::data(song));
  saves.clock.advance(std::chrono::seconds(601));
  EXPECT_EQ(saves.write(song, folder, folder / "X.TVSONG", show), folder / "X.zuvoror");
  EXPECT_FALSE(fs::exists(folder / "X.TVSONG"));
  EXPECT_EQ(saves.log, std::vector<std::string>{"Renamed X.TVSONG \u2192 X.zuvoror"});
  copies = saves.store.backups(show, "Intro");
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].url.extension(), ".bak");
  EXPECT_EQ(copies[0].url.stem().extension(), ".TVSONG");

  // Without a store the song is still written.
  song.countInBars = 3;
  ShowFiles::writeSong(song, folder, file, show, nullptr, {});
  EXPECT_EQ(SongFile::load(file).countInBars, 3);
}

TEST(ShowFiles, WritingASongNeverLeavesItsFolder) {
  test::TempDir dir;
  const fs::path folder = dir / "Intro";
  const fs::path outside = dir / "Elsewhere";
  fs::create_directories(folder);
  fs::create_directories(outside);
  Saves saves;
  const Song song = songNamed("Intro");

  // A song file that links out of the folder is refused before anything is
  // touched.
  writeFileAtomically(outside / "Target.zuvoror", "theirs");
  fs::create_symlink(outside / "Target.zuvoror", folder / "Linked.zuvoror");
  EXPECT_THROW(saves.write(song, folder, folder / "Linked.zuvoror"), Error);
  EXPECT_EQ(readWholeFile(outside / "Target.zuvoror"), "theirs");
  EXPECT_FALSE(fs::exists(folder / "Backups"));

  // A name cannot lead out either.
  EXPECT_EQ(saves.write(songNamed("../../escape"), folder, std::nullopt),
            folder / "-..-escape.zuvoror");

  // An older file that links out of the folder is not removed, nor is a
  // present file of another folder: only the folder's own file is written.
  writeFileAtomically(outside / "Old.tvsong", "keep me");
  fs::create_symlink(outside / "Old.tvsong", folder / "Old.tvsong");
  EXPECT_EQ(saves.write(song, folder, folder / "Old.tvsong"), folder / "Old.zuvoror");
  EXPECT_EQ(readWholeFile(outside / "Old.tvsong"), "keep me");
  EXPECT_TRUE(fs::is_symlink(folder / "Old.tvsong"));

  writeFileAtomically(outside / "Intro.zuvoror", "another folder's song");
  EXPECT_EQ(saves.write(song, folder, outside / "Intro.zuvoror"), folder / "Intro.zuvoror");
  EXPECT_EQ(readWholeFile(outside / "Intro.zuvoror"), "another folder's song");
  EXPECT_EQ(SongFile::load(folder / "Intro.zuvoror"), song);
  for (const auto& line : saves.log) EXPECT_EQ(line.find("Renamed"), std::string::npos) << line;
}

}  // namespace tavrin
