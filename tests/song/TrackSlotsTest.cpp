#include <gtest/gtest.h>

#include <cmath>

#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/TrackSlots.h"

namespace tavrin {
namespace {

Uuid id(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "0A0B0C0D-0000-4000-8000-%012d", n);
  return *Uuid::parse(text);
}

Track stem(int n, std::string file = "stems/x.wav") {
  Track t;
  t.id = id(n);
  t.name = "T" + std::to_string(n);
  t.audio = AudioFileRef{std::move(file), 48000, 480000, 2};
  return t;
}

TrackGroup group(int n, std::vector<TrackNode> children) {
  TrackGroup g;
  g.id = id(n);
  g.children = std::move(children);
  return g;
}

Song songOf(std::vector<TrackNode> nodes) {
  return Song::make(id(999), "Song", TempoMap(), TimecodeDomain::defaultDomain(), std::move(nodes));
}

AudioRegion region(double start, double end, double gainDb = 0, double crossfade = 0) {
  AudioRegion r;
  r.startSeconds = start;
  r.endSeconds = end;
  r.gainDb = gainDb;
  r.crossfadeSeconds = crossfade;
  return r;
}

TEST(TrackSlots, SlotsAndPlaceholders) {
  const Song song =
      songOf({TrackNode::track(stem(1)), TrackNode::track(stem(2)), TrackNode::track(stem(3, ""))});
  const TrackSlots fromSong(song);
  EXPECT_EQ(fromSong.ids, (std::vector<Uuid>{id(1), id(2)}));  // no audio, no slot
  EXPECT_TRUE(fromSong.holds(song));

  const TrackSlots slots({id(1), id(2), id(1)});
  EXPECT_EQ(slots.slot(id(1)), 0u);
  EXPECT_EQ(slots.slot(id(2)), 1u);
  EXPECT_FALSE(slots.slot(id(3)).has_value());
  const auto tracks = slots.tracks(song);
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0].track.id, id(1));
  EXPECT_FALSE(tracks[0].track.isCleared);
  EXPECT_EQ(tracks[2].track.id, id(1));
  EXPECT_TRUE(tracks[2].track.isMuted);
  EXPECT_TRUE(tracks[2].track.isCleared);
  EXPECT_EQ(tracks[2].track.audio.path, "");
  EXPECT_FALSE(slots.holds(song));
  EXPECT_EQ(slots.gains(song), (std::vector<float>{1.0f, 1.0f, 0.0f}));

  // A deleted track: placeholder, gain 0, default route, not held.
  const Song without = songOf({TrackNode::track(stem(2))});
  EXPECT_FALSE(fromSong.holds(without));
  EXPECT_EQ(fromSong.gains(without), (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ(fromSong.routes(without)[0], (TrackRoute{id(1), 0, 2, std::nullopt}));
  // Two playable tracks with one id are never held.
  const Song twice = songOf({TrackNode::track(stem(1)), TrackNode::track(stem(1))});
  EXPECT_FALSE(TrackSlots({id(1), id(2)}).holds(twice));
}

TEST(TrackSlots, PlacementsAgainstEnvelopes) {
  struct Case {
    const char* name;
    std::vector<AudioRegion> after;
    bool placements;
    bool envelopes;
  };
  const std::vector<AudioRegion> before = {region(0, 10), region(10, 20), region(30, 40, 0, 2)};
  auto with = [&](size_t i, auto change) {
    auto list = before;
    change(list[i]);
    return list;
  };
  const Case cases[] = {
      {"unchanged", before, false, false},
      {"moved", with(0, [](AudioRegion& r) { r.endSeconds = 9; }), true, false},
      {"offset", with(0, [](AudioRegion& r) { r.fileOffsetSeconds = 1; }), true, false},
      {"muted", with(1, [](AudioRegion& r) { r.isMuted = true; }), true, false},
      {"other file",
       with(1,
            [](AudioRegion& r) {
              r.file = AudioFileRef{"b.wav", 48000, 1, 1};
            }),
       true, false},
      {"crossfade", with(2, [](AudioRegion& r) { r.crossfadeSeconds = 1; }), true, false},
      {"gain, no crossfade near", with(0, [](AudioRegion& r) { r.gainDb = -3; }), false, true},
      {"gain of a crossfading region", with(2, [](AudioRegion& r) { r.gainDb = -3; }), true, true},
      {"gain before a crossfade", with(1, [](AudioRegion& r) { r.gainDb = -3; }), true, true},
      {"fade in", with(0, [](AudioRegion& r) { r.fadeInSeconds = 1; }), false, true},
      {"reordered", {before[1], before[0], before[2]}, false, false},
  };
  for (const Case& c : cases) {
    Track a = stem(1);
    a.regions = before;
    Track b = stem(1);
    b.regions = c.after;
    const Song songA = songOf({TrackNode::track(a)});
    const Song songB = songOf({TrackNode::track(b)});
    const TrackSlots slots(songA);
    EXPECT_EQ(slots.placementsDiffer(songA, songB), c.placements) << c.name;
    EXPECT_EQ(slots.envelopesDiffer(songA, songB), c.envelopes) << c.name;
  }
  // Reordered regions whose gains differ: envelopes are compared in stored order.
  Track a = stem(1);
  a.regions = {region(0, 10, -1), region(10, 20)};
  Track b = stem(1);
  b.regions = {a.regions[1], a.regions[0]};
  const Song songA = songOf({TrackNode::track(a)});
  const Song songB = songOf({TrackNode::track(b)});
  EXPECT_FALSE(TrackSlots(songA).placementsDiffer(songA, songB));
  EXPECT_TRUE(TrackSlots(songA).envelopesDiffer(songA, songB));
  // Clearing a track restages.
  b = a;
  b.isCleared = true;
  EXPECT_TRUE(TrackSlots(songA).placementsDiffer(songA, songOf({TrackNode::track(b)})));
}

TEST(TrackGains, MuteSoloAndLevelsThroughGroups) {
  Track kick = stem(1);
  kick.levelDb = -6;
  Track snare = stem(2);
  snare.isSoloed = true;
  snare.isMuted = true;
  Track bass = stem(3);
  Track keys = stem(4);
  TrackGroup drums = group(10, {TrackNode::track(kick), TrackNode::track(snare)});
  drums.levelDb = -6;
  drums.isSoloed = true;
  const Song song =
      songOf({TrackNode::group(drums), TrackNode::track(bass), TrackNode::track(keys)});
  const auto gains = song.resolveGains();
  ASSERT_EQ(gains.size(), 4u);
  EXPECT_NEAR(gains[0].gain, 0.2512, 1e-4);  // −6 dB inside −6 dB
  EXPECT_TRUE(gains[0].isAudible);
  EXPECT_EQ(gains[1].silenceReason, "muted");  // mute beats solo
  EXPECT_EQ(gains[2].silenceReason, "solo");
  EXPECT_EQ(gains[2].gain, 0.0f);
  EXPECT_TRUE(song.isAnySoloed());

  // An empty soloed group still silences the rest.
  TrackGroup empty = group(11, {});
  empty.isSoloed = true;
  const Song lonely = songOf({TrackNode::group(empty), TrackNode::track(stem(5))});
  EXPECT_EQ(lonely.resolveGains()[0].silenceReason, "solo");

  // Levels that add up past a fader's reach stay finite and capped.
  std::vector<TrackNode> nodes = {TrackNode::track([] {
    Track t = stem(6);
    t.levelDb = 12;
    return t;
  }())};
  for (int depth = 0; depth < 40; ++depth) {
    TrackGroup g = group(100 + depth, nodes);
    g.levelDb = 12;
    nodes = {TrackNode::group(g)};
  }
  const float loud = songOf(nodes).resolveGains()[0].gain;
  EXPECT_TRUE(std::isfinite(loud));
  EXPECT_NEAR(loud, std::pow(10.0, 12.0 / 20.0), 1e-4);
  EXPECT_TRUE(songOf({}).resolveGains().empty());
}

TEST(TrackRoutes, InheritClampAndLabels) {
  Track own = stem(1);
  own.output = OutputRouting::deviceChannels(4, 1);
  Track deep = stem(2);
  Track wide = stem(3);
  wide.output = OutputRouting::deviceChannels(-3, 6);
  TrackGroup inner = group(20, {TrackNode::track(own), TrackNode::track(deep)});
  TrackGroup outer = group(21, {TrackNode::group(inner)});
  outer.output = OutputRouting::deviceChannels(6, 2);
  const Song song =
      songOf({TrackNode::group(outer), TrackNode::track(wide), TrackNode::track(stem(4))});
  const auto routes = song.resolveRouting();
  ASSERT_EQ(routes.size(), 4u);
  EXPECT_EQ(routes[0], (TrackRoute{id(1), 4, 1, id(1)}));
  EXPECT_EQ(routes[1], (TrackRoute{id(2), 6, 2, id(21)}));  // the outer group decides
  EXPECT_EQ(routes[2], (TrackRoute{id(3), 0, 2, id(3)}));   // count 6 → 2, first → 0
  EXPECT_EQ(routes[3], (TrackRoute{id(4), 0, 2, std::nullopt}));
  EXPECT_EQ(song.highestRoutedChannel(), 8);
  EXPECT_EQ(routes[1].word(), 6 * 256 + 2);
  EXPECT_EQ(song.effectiveRouting(id(20)), OutputRouting::deviceChannels(6, 2));
  EXPECT_EQ(song.effectiveRouting(id(77)), OutputRouting::deviceChannels(0, 2));

  inner.output = OutputRouting::deviceChannels(2, 2);
  outer.children = {TrackNode::group(inner)};
  EXPECT_EQ(songOf({TrackNode::group(outer)}).resolveRouting()[1].decidedBy, id(20));

  EXPECT_EQ(routingLabel(OutputRouting::deviceChannels(0, 2)), "1\u20132");
  EXPECT_EQ(routingLabel(OutputRouting::deviceChannels(7, 1)), "8");
  EXPECT_EQ(routingLabel(OutputRouting::inherit()), "inherit");
  EXPECT_EQ((TrackRoute{id(1), 2, 2, std::nullopt}).label(), "3\u20134");
  EXPECT_EQ(songOf({}).highestRoutedChannel(), 0);
}

}  // namespace
}  // namespace tavrin
