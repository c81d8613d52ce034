// A song's tempo map set from its beat map.
#include <gtest/gtest.h>

#include <filesystem>

#include "TavrinCore/beatmap/TempoMapDerivation.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const char* name) {
  return fs::path(TAVRIN_TEST_SOURCE_DIR) / "song" / "fixtures" / name;
}

// Beats that drift from 100 to about 108 BPM, bar one on the third beat.
BeatMap driftingBeats() {
  std::vector<BeatMark> beats;
  double t = 0.7;
  for (int i = 0; i < 200; ++i) {
    beats.push_back({t, 1.0f});
    t += 60.0 / (100.0 + 0.04 * i);
  }
  return BeatMap(beats, 4, 2, 1, Meter::common(), 104, {}, {}, std::nullopt);
}

std::vector<double> placedSeconds(const Song& s) {
  std::vector<double> out;
  for (const auto& r : s.chords.regions) out.push_back(s.tempoMap.seconds(r.startTick));
  for (const auto& l : s.lyricLanes)
    for (const auto& r : l.regions) out.push_back(s.tempoMap.seconds(r.startTick));
  for (const auto& p : s.parts) {
    out.push_back(s.tempoMap.seconds(p.startTick));
    out.push_back(s.tempoMap.seconds(p.endTick));
  }
  for (const auto& m : s.markers) out.push_back(s.tempoMap.seconds(m.tick));
  if (s.endTick) out.push_back(s.tempoMap.seconds(*s.endTick));
  return out;
}

TEST(SongBeatMap, ApplyingKeepsLanesAtTheirSecondsAndLinksTheMap) {
  const Song read = SongFile::load(fixture("tempo-replace.zuvoror"));
  Song song = read;
  EXPECT_FALSE(song.beatMapIsLinked());
  const BeatMap beats = driftingBeats();
  song.applyBeatMap(beats);

  ASSERT_TRUE(song.beatMap);
  EXPECT_EQ(song.beatMap->beats, beats.beats);
  EXPECT_EQ(song.beatMap->linkedMap, TempoMapDerivation::map(beats));
  EXPECT_EQ(song.tempoMap, TempoMapDerivation::map(beats));
  EXPECT_TRUE(song.beatMapIsLinked());
  // Bar one starts on the beat map's first downbeat.
  EXPECT_NEAR(song.tempoMap.seconds(song.tempoMap.tick(1, 1)), beats.beats[2].seconds, 1e-3);

  const auto before = placedSeconds(read);
  const auto after = placedSeconds(song);
  ASSERT_EQ(before.size(), after.size());
  ASSERT_FALSE(before.empty());
  for (size_t i = 0; i < before.size(); ++i) {
    // One tick at the slowest tempo of either map.
    const double tick = 60.0 / (960.0 * 60.0);
    EXPECT_NEAR(after[i], before[i], tick) << i;
  }

  // The song file keeps the beat map with its linked map.
  const Song again = SongFile::song(SongFile::data(song));
  EXPECT_TRUE(again.beatMapIsLinked());

  song.setTempoMap(TempoMap(), LaneAnchoring::bars);
  EXPECT_FALSE(song.beatMapIsLinked());
}

TEST(SongBeatMap, AFailedDerivationLeavesTheSongUnchanged) {
  Song song = SongFile::load(fixture("tempo-replace.zuvoror"));
  const Song before = song;
  BeatMap tooFast = driftingBeats();
  for (size_t i = 0; i < tooFast.beats.size(); ++i) tooFast.beats[i].seconds = 0.05 * double(i);
  tooFast.firstDownbeat = 0;
  try {
    song.applyBeatMap(tooFast);
    FAIL();
  } catch (const TempoMapDerivation::Failure& f) {
    EXPECT_EQ(f.kind(), TempoMapDerivation::Failure::Kind::tempoOutOfRange);
  }
  EXPECT_EQ(song, before);
  EXPECT_THROW(song.applyBeatMap(BeatMap()), TempoMapDerivation::Failure);
  EXPECT_EQ(song, before);
}

}  // namespace
}  // namespace tavrin
