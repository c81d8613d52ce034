// The beat map: bars, edits, and its form in the song file.
#include <gtest/gtest.h>

#include "TavrinCore/beatmap/BeatMap.h"

using namespace tavrin;

namespace {

BeatMap evenBeats(int count, double period = 0.5, double start = 0, int64_t perBar = 4,
                  int64_t first = 0) {
  std::vector<BeatMark> beats;
  for (int i = 0; i < count; ++i) beats.push_back({start + period * i, 1.0f});
  return BeatMap(beats, perBar, first, 1, Meter::common(), 60 / period, {}, {}, std::nullopt);
}

std::vector<double> times(const BeatMap& m) {
  std::vector<double> out;
  for (const auto& b : m.beats) out.push_back(b.seconds);
  return out;
}

}  // namespace

TEST(BeatMap, DownbeatsAndGrid) {
  BeatMap m = evenBeats(8, 0.5, 0, 4, 1);
  EXPECT_EQ(m.downbeatIndices(), (std::vector<int64_t>{1, 5}));
  EXPECT_TRUE(m.isDownbeat(5));
  EXPECT_FALSE(m.isDownbeat(0));
  EXPECT_FALSE(m.isDownbeat(3));
  m.firstDownbeat = -1;
  EXPECT_TRUE(m.downbeatIndices().empty());

  BeatMap grid = evenBeats(4);
  grid.gridBPM = 120;
  EXPECT_TRUE(grid.isOnGrid());
  BeatMap moved = grid;
  moved.beats[2].seconds += 0.002;
  EXPECT_FALSE(moved.isOnGrid());
  BeatMap explicitBars = grid;
  explicitBars.downbeats = std::vector<int64_t>{0, 2};
  EXPECT_FALSE(explicitBars.isOnGrid());

  struct Case {
    Meter meter;
    int64_t beats;
  };
  for (const Case& c : {Case{{6, 8}, 2}, Case{{9, 8}, 3}, Case{{12, 16}, 4}, Case{{3, 8}, 3},
                        Case{{6, 4}, 6}, Case{{4, 4}, 4}})
    EXPECT_EQ(BeatMap::beatsPerBarIn(c.meter), c.beats) << c.meter.formatted();
}

TEST(BeatMap, MovingDownbeats) {
  const BeatMap m = evenBeats(12, 0.5, 0, 4, 1);  // bars at 1, 5, 9
  const auto only = m.movingDownbeat(1, 6, true);
  ASSERT_TRUE(only);
  EXPECT_EQ(only->downbeats, (std::vector<int64_t>{1, 6, 9}));
  const auto all = m.movingDownbeat(1, 6, false);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->downbeatIndices(), (std::vector<int64_t>{1, 6, 10}));
  EXPECT_FALSE(m.movingDownbeat(0, 5, true));  // onto the next bar
  EXPECT_FALSE(m.movingDownbeat(3, 2, true));
  EXPECT_FALSE(m.movingDownbeat(0, 12, true));
  EXPECT_EQ(m.movingDownbeat(1, 5, true), m);
  // Every bar moved by the same amount is the regular pattern again.
  const auto regular = m.movingDownbeat(0, 2, false);
  ASSERT_TRUE(regular);
  EXPECT_FALSE(regular->downbeats);
  EXPECT_EQ(regular->firstDownbeat, 2);
  EXPECT_EQ(regular->barOne(20).firstDownbeat, 11);
}

TEST(BeatMap, DoublingHalvingDeletingInserting) {
  BeatMap four = evenBeats(4);
  four.gridBPM = 120;
  const BeatMap twice = four.doubled();
  EXPECT_EQ(twice.beats.size(), 7u);
  EXPECT_EQ(twice.tempoBPM, 240);
  EXPECT_EQ(twice.gridBPM, 240);
  EXPECT_EQ(twice.beats[1], (BeatMark{0.25, 0}));
  EXPECT_FALSE(evenBeats(2).halved());
  const auto half = evenBeats(8, 0.5, 0, 4, 3).halved();
  ASSERT_TRUE(half);
  EXPECT_EQ(times(*half), (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
  EXPECT_EQ(half->firstDownbeat, 1);

  EXPECT_FALSE(evenBeats(2).deletingBeat(0));
  const auto deleted = evenBeats(8, 0.5, 0, 4, 2).deletingBeat(0);
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->firstDownbeat, 1);
  BeatMap irregular = evenBeats(8);
  irregular.downbeats = std::vector<int64_t>{0, 3, 6};
  const auto after = irregular.deletingBeat(3);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->downbeats, (std::vector<int64_t>{0, 3, 5}));

  const BeatMap inserted = evenBeats(8, 0.5, 1.0, 4, 2).insertingBeat(0.2, 0.5f);
  EXPECT_EQ(inserted.beats[0], (BeatMark{0.2, 0.5f}));
  EXPECT_EQ(inserted.firstDownbeat, 3);  // the same beat stays bar one
  EXPECT_FALSE(evenBeats(4).tapping(0.53, 0.05));
  const auto tapped = evenBeats(4).tapping(0.58, 0.05);
  ASSERT_TRUE(tapped);
  EXPECT_EQ(tapped->beats[2], (BeatMark{0.58, 1.0f}));
}

TEST(BeatMap, BeatsBeforeAndExtending) {
  BeatMap early = evenBeats(4, 0.5, 0.3);
  EXPECT_EQ(early.beatsBefore(0.0), 0);
  BeatMap late = evenBeats(4, 0.5, 1.1, 4, 0);
  EXPECT_EQ(late.beatsBefore(0.0), 2);
  const auto extended = late.extendedBefore(2);
  ASSERT_TRUE(extended);
  EXPECT_NEAR(extended->beats[0].seconds, 0.1, 1e-12);
  EXPECT_NEAR(extended->beats[1].seconds, 0.6, 1e-12);
  EXPECT_EQ(extended->beats[0].strength, 0.0f);
  EXPECT_EQ(extended->firstDownbeat, 2);
  EXPECT_FALSE(late.extendedBefore(3));
  EXPECT_FALSE(late.extendedBefore(-1));
  EXPECT_EQ(late.extendedBefore(0), late);
  EXPECT_EQ(late.nearestBeat(1.34), 0);
  EXPECT_EQ(late.nearestBeat(1.35), 0);  // a tie goes to the earlier beat
  EXPECT_EQ(late.nearestBeat(9), 3);
  EXPECT_FALSE(BeatMap().nearestBeat(1));
}

TEST(BeatMap, FromADetection) {
  BeatDetection d;
  d.tempoBPM = 120;
  d.alternatives = {240};
  d.beats = {{0, 1}, {0.5, 1}};
  d.beatsPerBar = 3;
  d.downbeatPhase = 5;
  d.gridBPM = 120;
  const BeatMap m(d, Meter{3, 4}, {});
  EXPECT_EQ(m.firstDownbeat, 1);
  EXPECT_EQ(m.beatsPerBar, 3);
  EXPECT_EQ(m.gridBPM, 120);
  EXPECT_EQ(m.meter, (Meter{3, 4}));
}

TEST(BeatMap, SongFileFormRoundsAndRefusesDamage) {
  BeatMap m = evenBeats(3);
  m.beats[1] = {0.123456789, 0.876f};
  m.sources = {BeatSource{Uuid::random(), "Drums", {{0, 10, 2}}}};
  m.alternatives = {60};
  m.linkedMap = TempoMap();
  m.gridBPM = 120;
  m.downbeats = std::vector<int64_t>{0, 2};
  const json::Value written = m.encode();
  EXPECT_FALSE(written.contains("firstBar"));
  const BeatMap back = BeatMap::decode(json::Reader(written));
  EXPECT_EQ(back.beats[1].seconds, 0.12346);
  EXPECT_EQ(back.beats[1].strength, 0.88f);
  EXPECT_EQ(json::write(written["strengths"]).find("0.8799"), std::string::npos);
  EXPECT_EQ(back.sources, m.sources);
  EXPECT_EQ(back.linkedMap, m.linkedMap);
  EXPECT_EQ(back.downbeats, m.downbeats);
  EXPECT_EQ(back.encode(), written);

  const json::Value minimal = json::parse(R"({"seconds": [0.5, 1.0], "beatsPerBar": 4})");
  const BeatMap read = BeatMap::decode(json::Reader(minimal));
  EXPECT_EQ(read.beats[0].strength, 1.0f);
  EXPECT_EQ(read.meter, Meter::common());
  EXPECT_EQ(read.firstBar, 1);

  for (const char* text :
       {R"({"beatsPerBar": 4})", R"({"seconds": [0.5]})",
        R"({"seconds": [0.5], "beatsPerBar": 4, "meter": {"numerator": 4, "denominator": 0}})",
        R"({"seconds": [0.5], "beatsPerBar": 4, "meter": {"numerator": 4, "denominator": 3}})",
        R"({"seconds": [0.5], "beatsPerBar": 4, "linkedMap": {"tempo": [], "meter": []}})",
        R"({"seconds": ["x"], "beatsPerBar": 4})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(BeatMap::decode(json::Reader(json::parse(text))), Error);
  }
}
