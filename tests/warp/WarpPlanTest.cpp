#include <gtest/gtest.h>

#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/TrackGroup.h"
#include "TavrinCore/warp/SongWarp.h"
#include "TavrinCore/warp/WarpPlan.h"

namespace tavrin {
namespace {

using Conform = WarpPlan::Conform;
using Ramp = WarpTime::Ramp;

AudioRegion region(double start, double end, double offset = -1) {
  AudioRegion r;
  r.id = Uuid::random();
  r.startSeconds = start;
  r.endSeconds = end;
  r.fileOffsetSeconds = offset < 0 ? start : offset;
  return r;
}

Track track(const std::string& name, std::vector<AudioRegion> regions = {},
            const std::string& path = "") {
  Track t = Track::make(Uuid::random(), name,
                        AudioFileRef{path.empty() ? name + ".wav" : path, 48000, 48000 * 60, 2});
  t.setRegions(std::move(regions));
  return t;
}

Song song(std::vector<Track> tracks, std::optional<Warp> warp) {
  std::vector<TrackNode> nodes;
  for (Track& t : tracks) nodes.push_back(TrackNode::track(std::move(t)));
  Song s = Song::make(Uuid::random(), "Song", TempoMap(), TimecodeDomain::defaultDomain(),
                      std::move(nodes));
  s.warp = std::move(warp);
  return s;
}

const Track& trackAt(const Song& s, size_t i) {
  return *s.tracks[i].asTrack();
}

TEST(WarpPlan, IdentityAndPitchOnlyPlans) {
  const Song plain = song({track("Bass"), track("Kick")}, std::nullopt);
  EXPECT_TRUE(WarpPlan::make(plain).isIdentity());
  EXPECT_TRUE(WarpPlan::make(plain).renders(plain).empty());

  const Song cents = song({track("Bass"), track("Kick")}, Warp::make(1.0, 0, 20));
  const WarpPlan centsPlan = WarpPlan::make(cents);
  EXPECT_FALSE(centsPlan.isIdentity());
  EXPECT_DOUBLE_EQ(centsPlan.conform(trackAt(cents, 0)).semitones, 0.2);
  EXPECT_TRUE(centsPlan.conform(trackAt(cents, 1)).isIdentity());

  const Song drumsUp = song({track("Kick"), track("Snare")}, Warp::make(1.0, 0, 30));
  const WarpPlan drumsPlan = WarpPlan::make(drumsUp);
  EXPECT_TRUE(drumsPlan.isIdentity());
  EXPECT_NE(drumsPlan.pitch, 0);
}

TEST(WarpPlan, TrackAndRegionConforms) {
  Track still = track("Pad");
  still.warp = TrackWarp{false, std::nullopt, 0, 0};
  AudioRegion own = region(0, 4);
  own.warp = TrackWarp{std::nullopt, std::nullopt, 1, 0};
  AudioRegion defaulted = region(4, 8);
  defaulted.warp = TrackWarp{};
  Track bass = track("Bass", {own, defaulted});
  const Song s = song({still, bass}, Warp::make(1.1, 2));
  const WarpPlan plan = WarpPlan::make(s);
  EXPECT_EQ(plan.conform(trackAt(s, 0)), Conform::make(1.0, 2.0));
  EXPECT_EQ(plan.conform(trackAt(s, 1)), Conform::make(1.1, 2.0));
  EXPECT_EQ(plan.conform(own, trackAt(s, 1)), Conform::make(1.1, 3.0));
  EXPECT_FALSE(plan.regionConforms.count(defaulted.id));
}

TEST(WarpPlan, CrossingRegionsGetShiftedRamps) {
  Warp w = Warp::make(1.0, 0, 0, {TempoReturn::make(1.2, 19200, 38400)});  // 10 s … 20 s
  const AudioRegion inPlace = region(12, 14);
  const AudioRegion moved = region(12, 14, 2);  // plays file seconds 2…4 at song 12…14
  const Song s = song({track("Keys", {inPlace, moved})}, w);
  const WarpPlan plan = WarpPlan::make(s);
  EXPECT_FALSE(plan.regionConforms.count(inPlace.id));
  ASSERT_TRUE(plan.regionConforms.count(moved.id));
  EXPECT_EQ(plan.regionConforms.at(moved.id).ramps, (std::vector<Ramp>{{1.2, 0, 10}}));
}

TEST(WarpPlan, KeyStepsBecomePitchSteps) {
  Warp w = Warp::make(1.25, 0);
  w.keySteps = {KeyStep::make(0, 0), KeyStep::make(1920, 2)};
  const Song s = song({track("Bass"), track("Drums")}, w);
  const WarpPlan plan = WarpPlan::make(s);
  EXPECT_EQ(plan.semitones, 2);
  EXPECT_EQ(plan.conform(trackAt(s, 0)).pitchSteps,
            (std::vector<WarpPlan::PitchStep>{{0, 0}, {0.8, 2}}));
  EXPECT_TRUE(plan.conform(trackAt(s, 1)).pitchSteps.empty());
}

TEST(WarpPlan, RendersOncePerFileAndConform) {
  AudioRegion muted = region(8, 9);
  muted.isMuted = true;
  AudioRegion other = region(10, 12);
  other.file = AudioFileRef{"Other.wav", 48000, 48000, 2};
  Track cleared = track("Cleared");
  cleared.setRegions({region(0, 1)});
  cleared.setRegions({});
  Track noFile = track("None");
  noFile.audio.path.clear();
  const Song s = song(
      {track("Bass", {region(0, 2), region(4, 6), muted, other}), cleared, noFile, track("Gtr")},
      Warp::make(1.1, 0));
  const std::vector<WarpRender> renders = WarpPlan::make(s).renders(s);
  const Conform c = Conform::make(1.1, 0);
  EXPECT_EQ(renders, (std::vector<WarpRender>{{"Bass.wav", c}, {"Other.wav", c}, {"Gtr.wav", c}}));
}

TEST(WarpPlan, RegionsUnderConstantRatios) {
  struct Case {
    const char* name;
    std::vector<AudioRegion> regions;
    double songRatio;
    std::vector<double> material;
    std::vector<double> starts, ends;
  };
  const Case cases[] = {
      {"touching regions form one block and keep their distance",
       {region(0, 2), region(2, 4)},
       1.2,
       {1.0, 1.2},
       {0, 2},
       {2, 2 + 2 / 1.2}},
      {"a gap of 2e-9 s makes two blocks",
       {region(0, 2), region(2 + 2e-9, 4)},
       1.2,
       {1.0, 1.2},
       {0, (2 + 2e-9) / 1.2},
       {2, (2 + 2e-9) / 1.2 + (2 - 2e-9) / 1.2}},
      {"a track that does not follow keeps lengths and distances",
       {region(11, 13), region(12, 14), region(22, 23)},
       1.1,
       {1, 1, 1},
       {10, 11, 20},
       {12, 13, 21}},
      {"a uniform block scales gaps too",
       {region(2, 6), region(4, 8)},
       1.25,
       {1.25, 1.25},
       {1.6, 3.2},
       {4.8, 6.4}},
  };
  for (const Case& c : cases) {
    const auto out = WarpPlan::regions(c.regions, c.songRatio, c.material, false);
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i].startSeconds, c.starts[i], 1e-12) << c.name << " " << i;
      EXPECT_NEAR(out[i].endSeconds, c.ends[i], 1e-12) << c.name << " " << i;
    }
  }
  AudioRegion faded = region(10, 20, 5);
  faded.fadeInSeconds = 1.2;
  faded.crossfadeSeconds = 0.6;
  const AudioRegion live = WarpPlan::regions({faded}, 1.2, 1.2, true)[0];
  EXPECT_EQ(live.fileOffsetSeconds, 5);
  EXPECT_DOUBLE_EQ(live.fadeInSeconds, 1.0);
  EXPECT_DOUBLE_EQ(live.crossfadeSeconds, 0.5);
  EXPECT_DOUBLE_EQ(WarpPlan::regions({faded}, 1.2, 1.2, false)[0].fileOffsetSeconds, 5 / 1.2);
}

TEST(WarpPlan, RegionsUnderRamps) {
  const WarpTime t = WarpTime::make(1, Ramp{2, 0, 10});
  const AudioRegion r = region(4, 6, 1);
  const AudioRegion out = WarpPlan::regions({r}, t, {Conform::identity()})[0];
  EXPECT_DOUBLE_EQ(out.startSeconds, t.played(4));
  EXPECT_DOUBLE_EQ(out.endSeconds - out.startSeconds, 2);
  const AudioRegion follows = WarpPlan::regions({r}, t, {Conform::make(1, 0, Ramp{2, -3, 7})})[0];
  EXPECT_NEAR(follows.endSeconds - follows.startSeconds, t.played(6) - t.played(4), 1e-12);
}

TEST(WarpPlan, LayoutNamesSources) {
  AudioRegion a = region(0, 2), b = region(3, 5), c = region(6, 8);
  b.file = AudioFileRef{"Alt.wav", 48000, 48000, 2};
  c.file = b.file;
  const Song plain = song({track("Bass", {a, b, c})}, std::nullopt);
  const WarpPlan identity = WarpPlan::make(plain);
  const WarpPlan::Layout layout = identity.layout(trackAt(plain, 0));
  EXPECT_FALSE(layout.regions[0].file);
  EXPECT_EQ(layout.regions[0].startSeconds, 0);
  ASSERT_EQ(layout.extras.size(), 1u);
  EXPECT_EQ(layout.extras[0].path, "Alt.wav");
  EXPECT_EQ(layout.regions[1].file->path, layout.extras[0].key);
  EXPECT_EQ(layout.regions[2].file->path, layout.extras[0].key);

  Conform one = Conform::make(1.1, 2);
  one.pitchSteps = {{1.0, 3}};
  Conform two = one;
  two.pitchSteps = {{1.5, 3}};
  EXPECT_NE(WarpPlan::Source::keyOf("A.wav", one), WarpPlan::Source::keyOf("A.wav", two));
  EXPECT_EQ(WarpPlan::Source::keyOf("A.wav", Conform::make(1, 0.5)), "A.wav\x1fr1.0s0.5");
}

TEST(WarpPlan, PlayedSong) {
  Song s = song({}, Warp::make(1.25, 2));
  TextRegion d, g;
  d.id = Uuid::random(), d.startTick = 0, d.endTick = 3840, d.text = "D";
  g.id = Uuid::random(), g.startTick = 3840, g.endTick = 7680, g.text = "G";
  s.chords.setRegions({d, g});
  s.key = "D";
  s.fades = SongFades::make(2, 4, 0, 0);
  Track deep = track("Bass", {region(10, 20)});
  TrackGroup inner = TrackGroup::make(Uuid::random(), "In", false, false, 0,
                                      OutputRouting::inherit(), {TrackNode::track(deep)});
  TrackGroup middle = TrackGroup::make(Uuid::random(), "Mid", false, false, 0,
                                       OutputRouting::inherit(), {TrackNode::group(inner)});
  TrackGroup outer = TrackGroup::make(Uuid::random(), "Out", false, false, 0,
                                      OutputRouting::inherit(), {TrackNode::group(middle)});
  s.tracks.push_back(TrackNode::group(outer));

  const WarpPlan plan = WarpPlan::make(s);
  const Song played = plan.played(s);
  EXPECT_EQ(played.key, "E");
  EXPECT_EQ(played.chords.regions[0].text, "E");
  EXPECT_EQ(played.chords.regions[1].text, "A");
  EXPECT_DOUBLE_EQ(played.fades.inSeconds, 1.6);
  EXPECT_DOUBLE_EQ(played.fades.outSeconds, 3.2);
  EXPECT_DOUBLE_EQ(played.tempoMap.tempo(0), 150);
  const Track& moved = *played.tracks[0]
                            .asGroup()
                            ->children[0]
                            .asGroup()
                            ->children[0]
                            .asGroup()
                            ->children[0]
                            .asTrack();
  EXPECT_DOUBLE_EQ(moved.regions[0].startSeconds, 8);
  EXPECT_EQ(s.key, "D");  // the document is untouched

  Song plain = s;
  plain.warp.reset();
  EXPECT_EQ(WarpPlan::make(plain).played(plain), plain);

  Song guessed = s;
  guessed.key.reset();
  EXPECT_FALSE(WarpPlan::make(guessed).played(guessed).key);
}

TEST(WarpPlan, PlayedFadesUnderRampsAndEndFrame) {
  Song s = song({}, Warp::make(1.0, 0, 0, {TempoReturn::make(2.0, 0, 19200)}));
  const WarpPlan plan = WarpPlan::make(s);
  const SongFades f = plan.playedFades(SongFades::make(0, 30, 0, 0), 20);
  EXPECT_DOUBLE_EQ(f.outSeconds, plan.time.played(20));

  s.endTick = -5;
  EXPECT_EQ(s.endFrame(s.tempoMap.scaled(1.25), 48000, 0), 0);
  s.endTick.reset();
  EXPECT_EQ(s.endFrame(s.tempoMap.scaled(1.25), 48000, 480000), 480000);
  s.endTick = 3840;  // one bar at 150 BPM
  EXPECT_EQ(s.endFrame(s.tempoMap.scaled(1.25), 48000, 480000), 76800);
}

TEST(WarpPlan, SongKeyLabelAndKeptKeyChange) {
  Song s = song({}, Warp::make(1.05, 2));
  s.key = "D";
  EXPECT_EQ(SongWarp::warpLabel(s), "D \u2192 E \u00b7 120 \u2192 126");
  s.warp = Warp::make(1.1, 0, 0, {TempoReturn::make(1.0, 0, 960)});
  EXPECT_EQ(SongWarp::warpLabel(s), "120 \u2192 132 \u21a9 120");
  s.keepKeyChange(3);
  EXPECT_EQ(s.warp, Warp::make(1.1, 3));
  s.warp = Warp::make(1.0, 2);
  s.keepKeyChange(-2);
  EXPECT_FALSE(s.warp);
}

}  // namespace
}  // namespace tavrin
