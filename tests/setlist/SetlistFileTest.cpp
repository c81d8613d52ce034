#include <gtest/gtest.h>

#include "Fixtures.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::fixture;
using test::messageOf;
using test::setlistFrom;

TEST(SetlistFile, FixturesRoundTripEveryFieldAndWriteTheSameBytesTwice) {
  test::TempDir dir;
  for (const char* name : {"full.zararureze", "legacy.setlist.json", "legacy.tvsetlist"}) {
    SCOPED_TRACE(name);
    const Setlist read = SetlistFile::load(fixture(name));
    const fs::path first = dir / (std::string("first-") + name);
    const fs::path second = dir / (std::string("second-") + name);
    SetlistFile::save(read, first);
    const Setlist again = SetlistFile::load(first);
    EXPECT_EQ(again, read);
    EXPECT_TRUE(again.layouts.same(read.layouts));
    for (size_t i = 0; i < read.entries.size(); ++i)
      EXPECT_EQ(again.entries[i].glance(), read.entries[i].glance());
    SetlistFile::save(again, second);
    EXPECT_EQ(readWholeFile(first), readWholeFile(second));
  }
  // The full show is written in the canonical form: reading and writing it
  // gives back the very bytes of the file, so nothing of it was lost.
  test::TempDir out;
  SetlistFile::save(SetlistFile::load(fixture("full.zararureze")), out / "show.zararureze");
  EXPECT_EQ(readWholeFile(out / "show.zararureze"), readWholeFile(fixture("full.zararureze")));
}

TEST(SetlistFile, FullFixtureReadsEveryField) {
  const Setlist s = SetlistFile::load(fixture("full.zararureze"));
  ASSERT_EQ(s.entries.size(), 6u);
  const auto& e = s.entries;
  EXPECT_EQ(e[0].atEnd, SongEnd::stop());
  EXPECT_EQ(e[1].atEnd, SongEnd::continueIntoNext());
  EXPECT_EQ(e[2].atEnd, SongEnd::keepPlaying());
  EXPECT_EQ(e[3].atEnd, SongEnd::stopHere());
  EXPECT_EQ(e[4].atEnd, SongEnd::stopThenSong(e[0].id));
  EXPECT_EQ(e[5].atEnd, SongEnd::continueInto(e[1].id));
  EXPECT_EQ(e[0].crossfade, CrossfadeLength::bars(4));
  EXPECT_EQ(e[1].crossfade, CrossfadeLength::beats(8));
  EXPECT_EQ(e[2].crossfade, CrossfadeLength::fromPart("Outro"));
  EXPECT_EQ(e[3].legacyCrossfadeSeconds, 3.5);
  EXPECT_TRUE(e[0].matchTempo && e[0].matchKey);
  EXPECT_EQ(e[0].backToSongTempo, 8);
  EXPECT_EQ(e[0].note(Uuid::parse("AAAAAAAA-0000-4000-8000-000000000001")),
            "Watch the drummer \u00B7 Capo 2");
  EXPECT_TRUE(e[5].bookmark.has_value());
  EXPECT_EQ(e[1].defaultTitle(), "Blue Moon");
  EXPECT_EQ(s.defaultAtEnd, SongEnd::continueInto(e[2].id));
  EXPECT_EQ(s.countInBetweenBars, 2);
  ASSERT_EQ(s.players.size(), 2u);
  EXPECT_EQ(s.indexOfPlayer(*Uuid::parse("AAAAAAAA-0000-4000-8000-000000000002")), 1u);
  ASSERT_TRUE(s.rig);
  EXPECT_EQ(s.rig->midiActionsDestination, SetlistRig::MIDIPort::off());
  EXPECT_EQ(s.rig->rigPort, 9123);
  EXPECT_EQ(s.mapping.keys.size(), 1u);
  EXPECT_EQ(s.curfewMinute, 1380);
  ASSERT_TRUE(s.setSheetOptions);
  EXPECT_EQ(s.setSheetOptions->paper, SheetPaper::a4);
  ASSERT_TRUE(s.performanceCells);
  EXPECT_EQ(s.performanceCells->size(), 10u);
  EXPECT_TRUE(s.liveCrossfade);
  EXPECT_EQ(s.launchCrossfade(), CrossfadeLength::bars(8));
  EXPECT_EQ(s.backToTempoBars, 16);
  EXPECT_EQ(s.layouts.stored.size(), 2u);
  EXPECT_EQ(s.layouts.currentName(), "Rehearsal");
  EXPECT_TRUE(s.timecode && s.scoreDefaults);
}

TEST(SetlistFile, InvalidFilesGiveTheirMessageAndStayUntouched) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"bad-song-end.zararureze",
       "Could not read bad-song-end.zararureze: unknown song end Stop at entries[0].atEnd"},
      {"missing-path.zararureze",
       "Could not read missing-path.zararureze: No value associated with key \"path\" at "
       "entries[0]."},
      {"newer-schema.zararureze",
       "This setlist was saved with schema version 2; this build reads up to 1."},
      {"port-without-name.zararureze",
       "Could not read port-without-name.zararureze: No value associated with key \"name\" at "
       "rig.midiSyncDestination."},
      {"missing.zararureze",
       "Could not read missing.zararureze: Could not read \"{folder}/missing.zararureze\": No such "
       "file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = fixture(c.file);
    std::string before;
    if (fs::exists(path)) before = readWholeFile(path);
    std::string expected = c.message;
    if (auto at = expected.find("{folder}"); at != std::string::npos)
      expected.replace(at, 8, path.parent_path().string());
    EXPECT_EQ(messageOf([&] { SetlistFile::load(path); }), expected);
    if (!before.empty()) {
      EXPECT_EQ(readWholeFile(path), before);
    }
  }
  // Truncated JSON fails with the decoder's own words after the file name.
  const std::string truncated =
      messageOf([&] { SetlistFile::load(fixture("truncated.zararureze")); });
  EXPECT_EQ(truncated.rfind("Could not read truncated.zararureze: The data couldn't be read "
                            "because it isn't valid JSON: ",
                            0),
            0u)
      << truncated;
  try {
    SetlistFile::load(fixture("newer-schema.zararureze"));
    FAIL();
  } catch (const Setlist::UnsupportedSchema& e) {
    EXPECT_EQ(e.found, 2);
  }
}

TEST(SetlistFile, ReadingFollowsTheRulesOfEachKey) {
  const Setlist empty = setlistFrom("{}");
  EXPECT_EQ(empty.name, "Setlist");
  EXPECT_TRUE(empty.entries.empty());
  EXPECT_NE(empty.id, setlistFrom("{}").id);  // a fresh id each time
  EXPECT_EQ(setlistFrom(R"({"schemaVersion": 0})").name, "Setlist");
  EXPECT_EQ(setlistFrom(R"({"schemaVersion": -4})").name, "Setlist");

  EXPECT_EQ(setlistFrom(R"({"curfewMinute": 1439})").curfewMinute, 1439);
  EXPECT_EQ(setlistFrom(R"({"curfewMinute": 1440})").curfewMinute, std::nullopt);
  EXPECT_EQ(setlistFrom(R"({"curfewMinute": -1})").curfewMinute, std::nullopt);
  EXPECT_EQ(setlistFrom(R"({"countInBetweenBars": -3})").countInBetweenBars, 0);

  struct Bars {
    const char* json;
    std::optional<int64_t> bars;
  };
  const Bars bars[] = {{"0", 1}, {"100", 64}, {"\"x\"", std::nullopt}, {"12", 12}};
  for (const auto& b : bars) {
    SCOPED_TRACE(b.json);
    const Setlist s = setlistFrom(std::string(R"({"name": "Still read", "liveCrossfadeBars": )") +
                                  b.json + R"(, "backToTempoBars": )" + b.json + "}");
    EXPECT_EQ(s.liveCrossfadeBars, b.bars);
    EXPECT_EQ(s.backToTempoBars, b.bars);
    EXPECT_EQ(s.name, "Still read");
  }

  const Setlist cells = setlistFrom(R"({"performanceCells": ["bpm", "tempo", "time"]})");
  EXPECT_EQ(cells.performanceCells,
            (std::vector<PerformanceCell>{PerformanceCell::bpm, PerformanceCell::time}));
  EXPECT_EQ(setlistFrom(R"({"performanceCells": ["nope"]})").performanceCells,
            std::vector<PerformanceCell>{});

  const Setlist layouts = setlistFrom(
      R"({"layouts": [{"name": "A"}, {"strip": "compact"}, {"name": "C"}], "currentLayout": 3})");
  ASSERT_EQ(layouts.layouts.stored.size(), 2u);
  EXPECT_EQ(layouts.layouts.stored[1].name, "C");
  EXPECT_FALSE(layouts.layouts.current);

  // Forgiving keys never fail the show; null counts as absent.
  const Setlist forgiving = setlistFrom(
      R"({"liveCrossfade": "yes", "setSheetOptions": 3, "timecode": [], "layouts": {},
          "scoreDefaults": "big", "performanceCells": 5, "title": null, "rig": null})");
  EXPECT_FALSE(forgiving.liveCrossfade);
  EXPECT_FALSE(forgiving.setSheetOptions || forgiving.timecode || forgiving.scoreDefaults ||
               forgiving.performanceCells || forgiving.rig);
}

TEST(SetlistFile, WritingLeavesOutWhatEqualsItsDefault) {
  Setlist s;
  s.setSheetOptions = SetSheetOptions::standard();
  s.liveCrossfade = false;
  s.messagePresets = std::vector<std::string>{};
  const json::Value v = s.encode();
  for (const char* absent : {"setSheetOptions", "mapping", "players", "liveCrossfade", "layouts",
                             "currentLayout", "defaultAtEnd", "rig", "timecode"})
    EXPECT_FALSE(v.contains(absent)) << absent;
  for (const char* present : {"schemaVersion", "id", "name", "entries", "messagePresets"})
    EXPECT_TRUE(v.contains(present)) << present;
  EXPECT_EQ(v["schemaVersion"], 1);
  EXPECT_TRUE(v["entries"].is_array());
}

TEST(SetlistFile, EqualityIgnoresLayoutsAndGlances) {
  Setlist a = setlistFrom(R"({"entries": [{"path": "A"}]})");
  Setlist b = a;
  WindowLayout mine;
  mine.name = "Mine";
  b.layouts.store(mine);
  b.entries[0].setGlance(json::Value::object());
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a.layouts.same(b.layouts));
  b.entries[0].title = "Other";
  EXPECT_NE(a, b);
}

TEST(SetlistFile, ChainTargets) {
  Setlist s = setlistFrom(R"({"entries": [{"path": "A"}, {"path": "B"}, {"path": "A"}]})");
  auto& e = s.entries;
  struct Case {
    const char* name;
    size_t entry;
    SongEnd end;
    int64_t asked;
    std::optional<size_t> target;
  };
  const Case cases[] = {
      {"into another entry", 0, SongEnd::continueInto(e[1].id), 0, 1},
      {"into a missing id", 0, SongEnd::continueInto(Uuid::random()), 0, std::nullopt},
      {"into itself", 0, SongEnd::continueInto(e[0].id), 0, std::nullopt},
      {"into the same song folder", 0, SongEnd::continueInto(e[2].id), 0, std::nullopt},
      {"into next", 1, SongEnd::continueIntoNext(), 1, 2},
      {"into next from the last", 2, SongEnd::continueIntoNext(), 2, std::nullopt},
      {"stop then song", 0, SongEnd::stopThenSong(e[1].id), 0, std::nullopt},
      {"negative index", 0, SongEnd::continueIntoNext(), -1, std::nullopt},
      {"index past the end", 0, SongEnd::continueIntoNext(), 3, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Setlist copy = s;
    copy.entries[c.entry].atEnd = c.end;
    EXPECT_EQ(copy.chainTarget(c.asked), c.target);
  }
  s.liveCrossfadeBars = 12;
  EXPECT_EQ(s.launchCrossfade(), std::nullopt);
  s.liveCrossfade = true;
  s.liveCrossfadeBars.reset();
  EXPECT_EQ(s.launchCrossfade(), CrossfadeLength::bars(4));
}

}  // namespace
}  // namespace tavrin
