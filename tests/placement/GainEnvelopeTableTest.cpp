#include "TavrinCore/placement/GainEnvelopeTable.h"

#include <gtest/gtest.h>

#include <cmath>

#include "PlacementTestSupport.h"
#include "TavrinCore/placement/FadeCurve.h"
#include "TavrinCore/placement/RegionPlan.h"
#include "TavrinCore/realtime/HandOver.h"
#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinCore/song/Song.h"

namespace tavrin {

using test::crossfading;
using test::muted;
using test::region;

namespace {
constexpr double kRate = 48000.0;
const float kMinus6 = static_cast<float>(std::pow(10.0, -6.0 / 20));
}  // namespace

TEST(RegionPlan, FadePiecesOfRegions) {
  EXPECT_TRUE(RegionPlan::fadePieces({region(0, 2)}, kRate).empty());

  auto quiet = region(1, 3);
  quiet.gainDb = -6;
  EXPECT_EQ(RegionPlan::fadePieces({quiet}, kRate),
            (std::vector<GainPiece>{{48000, 144000, kMinus6, kMinus6}}));

  auto linear = region(1, 3);
  linear.fadeInSeconds = 0.5;
  EXPECT_EQ(RegionPlan::fadePieces({linear}, kRate),
            (std::vector<GainPiece>{{48000, 72000, 0.0f, 1.0f}}));

  // Fades longer than the region shrink in proportion.
  auto squeezed = region(0, 2);
  squeezed.fadeInSeconds = 1.5;
  squeezed.fadeOutSeconds = 1.5;
  EXPECT_EQ(RegionPlan::fadePieces({squeezed}, kRate),
            (std::vector<GainPiece>{{0, 48000, 0.0f, 1.0f}, {48000, 96000, 1.0f, 0.0f}}));

  // A real crossfade: no fade-out on A, the envelope of B starts after it.
  auto a = region(0, 10);
  a.gainDb = -6;
  a.fadeOutSeconds = 1;
  auto b = crossfading(region(8, 20), 2, 0.5);
  b.gainDb = -6;
  b.fadeInSeconds = 1;
  EXPECT_EQ(
      RegionPlan::fadePieces({a, b}, kRate),
      (std::vector<GainPiece>{{0, 384000, kMinus6, kMinus6}, {480000, 960000, kMinus6, kMinus6}}));

  // The incoming region muted: A fades out over the crossfade's length and
  // shape instead.
  auto pieces =
      RegionPlan::fadePieces({region(0, 10), muted(crossfading(region(8, 20), 2, 0.5))}, kRate);
  ASSERT_EQ(pieces.size(), 16u);
  EXPECT_EQ(pieces.front().start, 384000);
  EXPECT_EQ(pieces.back().end, 480000);
  EXPECT_EQ(pieces.back().g1, 0.0f);
  EXPECT_EQ(pieces[7].end, 432000);  // half way
  EXPECT_NEAR(pieces[7].g1, FadeCurve::fadeOut(0.5, 0.5), 1e-6);
}

TEST(RegionPlan, SongPieces) {
  SongFades out;
  out.outSeconds = 2;
  EXPECT_EQ(RegionPlan::songPieces(out, kRate, 480000),
            (std::vector<GainPiece>{{384000, 480000, 1.0f, 0.0f}}));
  EXPECT_TRUE(RegionPlan::songPieces(out, kRate, 0).empty());
  SongFades both;
  both.inSeconds = 3;
  both.outSeconds = 1;
  const auto squeezed = RegionPlan::songPieces(both, kRate, 96000);  // 2 s song
  EXPECT_EQ(squeezed, (std::vector<GainPiece>{{0, 72000, 0.0f, 1.0f}, {72000, 96000, 1.0f, 0.0f}}));
}

TEST(GainEnvelopeTable, RampsOfTracksAndSong) {
  const GainEnvelopeTable table({{{1000, 2000, 0.0f, 1.0f}, {3000, 4000, 0.5f, 0.5f}}, {}},
                                {{0, 100, 0.0f, 1.0f}});
  EXPECT_EQ(table.trackCount(), 2);
  auto trackRamp = [&](int64_t track, int64_t at, int64_t limit) {
    RealtimeScope scope;
    return table.trackRamp(track, at, limit);
  };
  auto songRamp = [&](int64_t at, int64_t limit) {
    RealtimeScope scope;
    return table.songRamp(at, limit);
  };
  struct Case {
    const char* name;
    int64_t track, at, limit;
    GainRamp expected;
  };
  const Case cases[] = {
      {"before the pieces", 0, 10, 5000, {1, 1, 1000}},
      {"before, limit first", 0, 10, 500, {1, 1, 500}},
      {"inside", 0, 1500, 1800, {0.5f, 0.8f, 1800}},
      {"to the piece end", 0, 1500, 2500, {0.5f, 1.0f, 2000}},
      {"in the gap", 0, 2000, 9000, {1, 1, 3000}},
      {"steady", 0, 3500, 9000, {0.5f, 0.5f, 4000}},
      {"after all pieces", 0, 4000, 9000, {1, 1, 9000}},
      {"a track without pieces", 1, 1500, 9000, {1, 1, 9000}},
      {"beyond the track count", 2, 1500, 9000, {1, 1, 9000}},
      {"negative track", -1, 1500, 9000, {1, 1, 9000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trackRamp(c.track, c.at, c.limit), c.expected);
  }
  EXPECT_EQ(songRamp(50, 1000), (GainRamp{0.5f, 1.0f, 100}));
  EXPECT_EQ(songRamp(100, 1000), (GainRamp{1, 1, 1000}));
}

TEST(GainEnvelopeTable, BuiltFromRegionsAndFadesOrNothing) {
  const std::vector<AudioRegion> plain = {region(0, 2)};
  EXPECT_EQ(GainEnvelopeTable::make({&plain}, SongFades{}, kRate, 96000), nullptr);
  EXPECT_EQ(GainEnvelopeTable::make({}, SongFades{}, kRate, 96000), nullptr);

  SongFades fadeOut;
  fadeOut.outSeconds = 2;
  auto table = GainEnvelopeTable::make({&plain, &plain}, fadeOut, kRate, 480000);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->trackCount(), 2);
  EXPECT_TRUE(table->pieces().empty());
  EXPECT_EQ(table->song(), (std::vector<GainPiece>{{384000, 480000, 1.0f, 0.0f}}));

  // Two crossfading regions: unity between their envelopes.
  auto a = region(0, 10);
  a.gainDb = -6;
  auto b = crossfading(region(8, 20), 2);
  b.gainDb = -6;
  const std::vector<AudioRegion> pair = {a, b};
  auto crossfaded = GainEnvelopeTable::make({&pair}, SongFades{}, kRate, 960000);
  ASSERT_NE(crossfaded, nullptr);
  EXPECT_EQ(crossfaded->trackRamp(0, 400000, 960000), (GainRamp{1, 1, 480000}));
  EXPECT_EQ(crossfaded->trackRamp(0, 100, 200), (GainRamp{kMinus6, kMinus6, 200}));
}

TEST(GainEnvelopeTable, OfASongFollowsItsTracksInDisplayOrder) {
  auto track = [](const char* name, std::vector<AudioRegion> regions) {
    Track t;
    t.id = Uuid::random();
    t.name = name;
    t.regions = std::move(regions);
    return t;
  };
  auto quiet = region(0, 1);
  quiet.gainDb = -6;
  TrackGroup group;
  group.name = "Band";
  group.children = {TrackNode::track(track("Bass", {})), TrackNode::track(track("Keys", {quiet}))};
  Song song = Song::make(Uuid::random(), "Song");
  song.tracks = {TrackNode::track(track("Click", {})), TrackNode::group(group)};

  auto table = GainEnvelopeTable::make(song, kRate, 96000);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->trackCount(), 3);
  EXPECT_EQ(table->trackRamp(2, 0, 100), (GainRamp{kMinus6, kMinus6, 100}));
  EXPECT_EQ(table->trackRamp(0, 0, 100), (GainRamp{1, 1, 100}));

  // A given order wins; an empty order means no tracks, and then nothing
  // needs a gain.
  const auto flat = song.flattenedTracks();
  auto reordered =
      GainEnvelopeTable::make(song, kRate, 96000, std::vector<Song::FlatTrack>{flat[2], flat[0]});
  ASSERT_NE(reordered, nullptr);
  EXPECT_EQ(reordered->trackCount(), 2);
  EXPECT_EQ(reordered->trackRamp(0, 0, 100).gain, kMinus6);
  EXPECT_EQ(GainEnvelopeTable::make(song, kRate, 96000, std::vector<Song::FlatTrack>{}), nullptr);
  song.fades.inSeconds = 1;
  auto fadedOnly = GainEnvelopeTable::make(song, kRate, 96000, std::vector<Song::FlatTrack>{});
  ASSERT_NE(fadedOnly, nullptr);
  EXPECT_EQ(fadedOnly->trackCount(), 0);
  EXPECT_EQ(fadedOnly->songRamp(24000, 96000), (GainRamp{0.5f, 1.0f, 48000}));
}

TEST(GainEnvelopeTable, IsFreedOnTheMainSideOnlyAfterANewerOneWasAcknowledged) {
  int freed = 0;
  auto make = [&freed](float g) {
    return std::shared_ptr<const GainEnvelopeTable>(new GainEnvelopeTable({{{0, 100, g, g}}}, {}),
                                                    [&freed](const GainEnvelopeTable* t) {
                                                      EXPECT_FALSE(RealtimeScope::active());
                                                      ++freed;
                                                      delete t;
                                                    });
  };
  HandOver<GainEnvelopeTable> slot;
  auto cycle = [&] {
    RealtimeScope scope;
    const GainEnvelopeTable* t = slot.adopt();
    return t ? t->trackRamp(0, 0, 100).gain : -1.0f;
  };
  slot.post(1, make(0.1f));
  EXPECT_EQ(cycle(), 0.1f);
  slot.post(2, make(0.2f));
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(cycle(), 0.2f);
  EXPECT_EQ(freed, 0);
  slot.post(3, make(0.3f));
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(cycle(), 0.3f);
  slot.collect();
  EXPECT_EQ(freed, 2);
}

}  // namespace tavrin
