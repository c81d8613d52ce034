#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/UserDefaults.h"
#include "TavrinCore/setlist/BackupStore.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "TavrinCore/song/SongFile.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every file under a folder with its bytes.
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = readWholeFile(e.path());
  return out;
}

// Runs a save that must fail with `message` and leave every file of the
// folder as it was (no new file, no backup, no temporary).
void expectRefused(const fs::path& folder, const std::function<void()>& save,
                   const std::string& message) {
  const auto before = contents(folder);
  std::string got = "no error";
  try {
    save();
  } catch (const Error& e) {
    got = e.message();
  }
  EXPECT_EQ(got, message);
  EXPECT_EQ(contents(folder), before);
}

struct Saves {
  ManualClock clock{Clock::TimePoint(std::chrono::seconds(1741986309))};
  BackupStore store{0, 10, clock, TimeZone::utc()};  // backs up at every save
  std::vector<std::string> log;
  ShowFiles::Log logger() {
    return [this](const std::string& line) { log.push_back(line); };
  }
};

}  // namespace

TEST(UnsavableNumbers, ASongIsNeverWrittenWithANumberItsReaderRefuses) {
  struct Case {
    const char* name;
    std::function<void(Song&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"a fade of infinite length", [](Song& s) { s.fades.inSeconds = kInf; },
       "Could not save: the number at fades.inSeconds is not finite (it is infinity)."},
      {"a kept value",
       [](Song& s) {
         s.scoreLanes.push_back(json::Value{{"offset", kNaN}});
       },
       "Could not save: the number at scoreLanes[0].offset is not finite (it is NaN)."},
      {"a sync offset", [](Song& s) { s.sync.out.mtc.offsetMs = kNaN; },
       "Could not save: the number at sync.out.mtc.offsetMs is not finite (it is NaN)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path folder = dir / "Opener";
    fs::create_directories(folder);
    Saves saves;
    Song song = Song::make(Uuid::random(), "Opener");
    const fs::path file = ShowFiles::writeSong(song, folder, std::nullopt, std::nullopt,
                                               &saves.store, saves.logger());
    c.spoil(song);
    expectRefused(
        dir.path(),
        [&] {
          ShowFiles::writeSong(song, folder, file, std::nullopt, &saves.store, saves.logger());
        },
        c.message);
    expectRefused(
        dir.path(), [&] { SongFile::save(song, file); }, c.message);
    EXPECT_NO_THROW(SongFile::load(file));
  }
}

TEST(UnsavableNumbers, AShowIsNeverWrittenWithANumberItsReaderRefuses) {
  struct Case {
    const char* name;
    std::function<void(Setlist&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"a master volume",
       [](Setlist& s) {
         s.rig = SetlistRig{};
         s.rig->masterVolumes = {{{0, -kInf}}};
       },
       "Could not save: the number at rig.masterVolumes[0].db is not finite (it is -infinity)."},
      {"kept score defaults",
       [](Setlist& s) {
         s.scoreDefaults = json::Value{{"zoom", kNaN}};
       },
       "Could not save: the number at scoreDefaults.zoom is not finite (it is NaN)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Saves saves;
    Setlist setlist;
    const fs::path file = ShowFiles::writeSetlist(setlist, ShowFiles::newSetlistURL(dir.path()),
                                                  &saves.store, saves.logger());
    c.spoil(setlist);
    expectRefused(
        dir.path(), [&] { ShowFiles::writeSetlist(setlist, file, &saves.store, saves.logger()); },
        c.message);
    expectRefused(
        dir.path(), [&] { SetlistFile::save(setlist, file); }, c.message);
    EXPECT_NO_THROW(SetlistFile::load(file));
  }
}

TEST(UnsavableNumbers, SettingsAreNeverWrittenWithANumberTheirReaderRefuses) {
  test::TempDir dir;
  UserDefaults defaults(dir.path());
  defaults.set("guideLevel", 0.5);
  expectRefused(
      dir.path(), [&] { defaults.set("guideLevel", kInf); },
      "Could not save: the number at guideLevel is not finite (it is infinity).");
  EXPECT_EQ(UserDefaults(dir.path()).number("guideLevel"), 0.5);
}

}  // namespace tavrin
