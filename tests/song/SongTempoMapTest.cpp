#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFile.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const char* name) {
  return fs::path(TAVRIN_TEST_SOURCE_DIR) / "song" / "fixtures" / name;
}

TempoMap constant(double bpm, Meter meter = Meter{4, 4}) {
  return TempoMap({{0, bpm, std::nullopt, std::nullopt}}, {{0, meter}});
}

// Every tick-placed item of a song, in a fixed order, for comparing a song
// before and after its map changed.
std::vector<int64_t> placedTicks(const Song& s) {
  std::vector<int64_t> out;
  auto lane = [&](const TextLane& l) {
    for (const auto& r : l.regions) {
      out.push_back(r.startTick);
      out.push_back(r.endTick);
    }
  };
  lane(s.chords);
  for (const auto& l : s.lyricLanes) lane(l);
  for (const auto& p : s.parts) {
    out.push_back(p.startTick);
    out.push_back(p.endTick);
  }
  for (const auto& m : s.markers) out.push_back(m.tick);
  out.push_back(*s.endTick);
  const json::Value& score = s.scoreLanes.at(0);
  out.push_back(score["startTick"].get<int64_t>());
  // Anchors in measure order (the conversion sorts them so).
  std::map<int64_t, int64_t> anchors;
  for (const auto& a : score["anchors"])
    anchors[a["measure"].get<int64_t>()] = a["tick"].get<int64_t>();
  for (const auto& [measure, tick] : anchors) out.push_back(tick);
  return out;
}

TEST(SongTempoMap, KeepingTimesEndToEndOnASongFile) {
  const Song read = SongFile::load(fixture("tempo-replace.zuvoror"));
  Song song = read;
  const TempoMap slow = constant(60);
  song.setTempoMap(slow, LaneAnchoring::times);

  // Every tick-placed item keeps its seconds within one tick of the new map.
  const auto before = placedTicks(read);
  const auto after = placedTicks(song);
  ASSERT_EQ(before.size(), after.size());
  const double oneTick = 60.0 / 60 / 960;
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(slow.seconds(after[i]), read.tempoMap.seconds(before[i]), oneTick);
  }
  EXPECT_EQ(song.chords.regions[1].startTick, 1920);
  EXPECT_EQ(song.chords.regions[1].endTick, 3840);

  // Bars named by actions: the same time on the new map.
  ASSERT_EQ(song.markers.size(), 4u);
  EXPECT_EQ(song.markers[0].tick, 3840);
  EXPECT_EQ(song.markers[0].action, (MarkerAction{MarkerAction::GoToBar{3, 1}}));
  EXPECT_EQ(song.markers[1].action, (MarkerAction{MarkerAction::RepeatBars{3, 4, 2}}));
  const auto* stopGo = std::get_if<MarkerAction::StopGoToBar>(&song.markers[2].action.value);
  ASSERT_TRUE(stopGo);
  EXPECT_NEAR(slow.seconds(slow.tick(stopGo->bar, stopGo->beat, 0)),
              read.tempoMap.seconds(read.tempoMap.tick(22, 2, 0)), 0.5);
  EXPECT_EQ(song.markers[3].action, read.markers[3].action);

  // The score lane's anchors are in measure order; its other keys as read.
  const json::Value& score = song.scoreLanes[0];
  EXPECT_EQ(score["anchors"][0]["measure"], 0);
  EXPECT_EQ(score["anchors"][1]["measure"], 9);
  EXPECT_EQ(score["anchors"][1]["tick"], 17280);
  json::Value others = score, othersRead = read.scoreLanes[0];
  for (json::Value* v : {&others, &othersRead}) {
    v->erase("startTick");
    v->erase("anchors");
  }
  EXPECT_EQ(others, othersRead);

  // Audio, fades, count-in, warp, beat map and view are untouched.
  EXPECT_EQ(song.tracks, read.tracks);
  EXPECT_EQ(song.fades, read.fades);
  EXPECT_EQ(song.countInBars, read.countInBars);
  EXPECT_EQ(song.tempoMap, slow);

  // The written file reads back equal.
  test::TempDir dir;
  const fs::path file = dir.path() / "song.zuvoror";
  SongFile::save(song, file);
  EXPECT_EQ(SongFile::load(file), song);
}

TEST(SongTempoMap, KeepingBarsOrTheSameMapChangesOnlyTheMap) {
  const Song read = SongFile::load(fixture("tempo-replace.zuvoror"));
  Song bars = read;
  bars.setTempoMap(constant(60), LaneAnchoring::bars);
  Song expected = read;
  expected.tempoMap = constant(60);
  EXPECT_EQ(bars, expected);

  // An identical map changes nothing, not even by rounding.
  Song same = read;
  same.setTempoMap(TempoMap(read.tempoMap.tempoEvents(), read.tempoMap.meterEvents(),
                            read.tempoMap.firstBarNumber()),
                   LaneAnchoring::times);
  EXPECT_EQ(same, read);
}

TEST(SongTempoMap, SmallCases) {
  Song song = Song::make(Uuid::random(), "Small");
  song.chords.setRegions({TextRegion{Uuid::random(), 3840, 7680, "C", {}},
                          TextRegion{Uuid::random(), 9000, 9001, "D", {}}});
  song.setMarkers({ActionMarker{Uuid::random(), 7680, "", MarkerAction{MarkerAction::Stop{}}, true},
                   ActionMarker{Uuid::random(), 100, "",
                                MarkerAction{MarkerAction::RepeatBars{5, 5, 2}}, true}});
  // A map twice as fast: every tick doubles.
  song.setTempoMap(constant(240), LaneAnchoring::times);
  EXPECT_EQ(song.chords.regions[0].startTick, 7680);
  EXPECT_EQ(song.chords.regions[0].endTick, 15360);
  EXPECT_EQ(song.markers[1].tick, 15360);
  // At 240 BPM bar 5 starts at 8 s = bar 9; bar 6 at 10 s = bar 11.
  EXPECT_EQ(song.markers[0].action, (MarkerAction{MarkerAction::RepeatBars{9, 10, 2}}));
  // Back to 60 BPM: 9000 and 9001 land on one tick; the end stays after it.
  song.setTempoMap(constant(60), LaneAnchoring::times);
  EXPECT_EQ(song.chords.regions[1].endTick, song.chords.regions[1].startTick + 1);
  // Through-bar never before the from-bar.
  EXPECT_EQ(std::get<MarkerAction::RepeatBars>(song.markers[0].action.value).throughBar,
            std::get<MarkerAction::RepeatBars>(song.markers[0].action.value).fromBar);

  EXPECT_EQ(laneAnchoring("times"), LaneAnchoring::times);
  EXPECT_EQ(laneAnchoring("Times"), std::nullopt);
  EXPECT_STREQ(title(LaneAnchoring::bars), "Keep their bars");
  EXPECT_STREQ(title(LaneAnchoring::times), "Keep their times");
  EXPECT_STREQ(rawValue(LaneAnchoring::bars), "bars");
}

TEST(SongTempoMap, NearestBeatAndBarLine) {
  const TempoMap map = constant(120);
  struct Case {
    double seconds;
    int64_t beat;
    int64_t bar;
  };
  const Case cases[] = {
      {-3, 0, 0},   {0.9, 960 * 2, 0}, {1.1, 960 * 2, 3840}, {1.0, 1920, 0},
      {0.25, 0, 0}, {0.26, 960, 0},    {3.0, 5760, 3840},    {5.0, 9600, 7680},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(map.nearestBeat(c.seconds), c.beat);
    EXPECT_EQ(map.nearestBarLine(c.seconds), c.bar);
  }
}

}  // namespace
}  // namespace tavrin
