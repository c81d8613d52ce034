// Which tracks feed the detection, and the song's features made from them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TavrinCore/beats/BeatSources.h"
#include "TavrinCore/beats/SongFeatures.h"
#include "TavrinCore/beats/Texts.h"
#include "beats/GeneratedMusic.h"
#include "support/TempDir.h"

using namespace tavrin;
namespace BA = tavrin::BeatAnalysis;

namespace {

AudioFileRef ref(const std::string& path, double seconds = 10, double rate = 44100) {
  AudioFileRef r;
  r.path = path;
  r.sampleRate = rate;
  r.frames = static_cast<int64_t>(seconds * rate);
  r.channels = 2;
  return r;
}

Track track(const std::string& name, AudioFileRef audio = ref("a.wav")) {
  return Track::make(Uuid::random(), name, std::move(audio));
}

AudioRegion region(double start, double end, double offset, bool muted = false,
                   std::optional<AudioFileRef> file = std::nullopt) {
  return AudioRegion::make(Uuid::random(), start, end, offset, 0, 0, 0, std::nullopt, std::nullopt,
                           muted, std::move(file), 0, 0, 0, 0, CrossfadeKind::equalPower);
}

Song songOf(std::vector<Track> tracks) {
  std::vector<TrackNode> nodes;
  for (auto& t : tracks) nodes.push_back(TrackNode::track(std::move(t)));
  return Song::make(Uuid::random(), "Song", TempoMap(), TimecodeDomain::defaultDomain(),
                    std::move(nodes));
}

std::vector<std::string> names(const std::vector<Track>& tracks) {
  std::vector<std::string> out;
  for (const auto& t : tracks) out.push_back(t.name);
  return out;
}

BA::Features ramp(size_t frames, size_t blocks, float scale = 1) {
  BA::Features f;
  for (size_t k = 0; k < frames; ++k) {
    f.onset.push_back(scale * static_cast<float>(k + 1));
    f.low.push_back(scale * 0.5f * static_cast<float>(k + 1));
    f.lowPower.push_back(1);
    f.highPower.push_back(2);
    f.power.push_back(4);
  }
  for (size_t j = 0; j < blocks; ++j) f.energy.push_back(scale * static_cast<float>(j + 1));
  f.seconds = static_cast<double>(frames) / 86.1328125;
  return f;
}

}  // namespace

TEST(BeatSources, PlacementsOfTracks) {
  Track whole = track("Drums", ref("d.wav", 12));
  Track cleared = whole;
  cleared.isCleared = true;
  Track noFile = track("Drums", AudioFileRef::noFile());
  Track empty = track("Drums", ref("z.wav", 0, 0));
  Track regions = track("Drums", AudioFileRef::noFile());
  regions.setRegions({region(1, 2, 0.5), region(3, 4, 0, true), region(5, 5, 0),
                      region(6, 8, 1, false, ref("own.wav"))});
  Track trackFile = track("Drums", ref("t.wav"));
  trackFile.setRegions({region(1, 2, 0.5)});

  using P = BA::Placement;
  EXPECT_EQ(whole.beatPlacements(), (std::vector<BeatPlacement>{{ref("d.wav", 12), P{0, 12, 0}}}));
  EXPECT_TRUE(cleared.beatPlacements().empty());
  EXPECT_TRUE(noFile.beatPlacements().empty());
  EXPECT_EQ(empty.beatPlacements(), (std::vector<BeatPlacement>{{ref("z.wav", 0, 0), P{0, 0, 0}}}));
  EXPECT_EQ(regions.beatPlacements(), (std::vector<BeatPlacement>{{ref("own.wav"), P{6, 8, 1}}}));
  EXPECT_EQ(trackFile.beatPlacements(), (std::vector<BeatPlacement>{{ref("t.wav"), P{1, 2, 0.5}}}));
}

TEST(BeatSources, SuggestionsPreferDrumLikeTracks) {
  struct Case {
    std::vector<std::string> tracks;
    std::vector<std::string> suggested;
  };
  const Case cases[] = {
      {{"Drums", "Bass", "Kick In"}, {"Drums", "Kick In"}},
      {{"Bass", "Keys"}, {"Bass"}},
      {{"Timpani Roll", "Strings"}, {"Timpani Roll"}},
      {{"Drum Cymbals", "Percussion", "Kit 2", "Click Track"},
       {"Percussion", "Kit 2", "Click Track"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<Track> tracks;
    for (const auto& n : c.tracks) tracks.push_back(track(n));
    EXPECT_EQ(names(BA::suggestedSources(songOf(tracks))), c.suggested);
  }
  Track muted = track("Drum Loop");
  muted.setRegions({region(0, 1, 0, true)});
  EXPECT_EQ(names(BA::suggestedSources(songOf({muted, track("Bass")}))),
            std::vector<std::string>{"Bass"});
}

TEST(BeatSources, ChosenTracksAndGroupsInDisplayOrder) {
  Track kick = track("Kick");
  Track snare = track("Snare");
  Track bass = track("Bass");
  TrackGroup drums =
      TrackGroup::make(Uuid::random(), "Drums", false, false, 0, OutputRouting::inherit(),
                       {TrackNode::track(kick), TrackNode::track(snare)});
  Song song = Song::make(Uuid::random(), "Song", TempoMap(), TimecodeDomain::defaultDomain(),
                         {TrackNode::track(bass), TrackNode::group(drums)});
  EXPECT_EQ(names(BA::sourceTracks(song, {snare.id, drums.id, snare.id})),
            (std::vector<std::string>{"Kick", "Snare"}));
  EXPECT_EQ(names(BA::sourceTracks(song, {snare.id, bass.id})),
            (std::vector<std::string>{"Bass", "Snare"}));
  EXPECT_TRUE(BA::sourceTracks(song, {Uuid::random()}).empty());
  EXPECT_TRUE(BA::sourceTracks(song, {}).empty());
}

TEST(SongFeatures, PlacingAFileShiftsItAndKeepsTheLargerLead) {
  const BA::Features file = ramp(2000, 16000);
  // A region from 10 s playing its file from 2 s on.
  const auto placed = BA::place(file, {{10, 15, 2}}, 20);
  EXPECT_EQ(placed.onset.size(), static_cast<size_t>(std::ceil(20 * 86.1328125)) + 1);
  EXPECT_EQ(placed.energy.size(), static_cast<size_t>(std::ceil(20 * 689.0625)) + 1);
  EXPECT_EQ(placed.seconds, 20);
  const size_t lo = 861;  // round(86.1328125 × 10)
  EXPECT_EQ(placed.onset[lo], file.onset[lo - 689]);
  EXPECT_EQ(placed.onset[lo + 100], file.onset[lo + 100 - 689]);
  // The lead of 4 frames takes the larger of the song's value (0) and the file's.
  EXPECT_EQ(placed.onset[lo - 4], file.onset[lo - 4 - 689]);
  EXPECT_EQ(placed.onset[lo - 5], 0.0f);
  EXPECT_EQ(placed.onset[static_cast<size_t>(std::round(15 * 86.1328125))], 0.0f);
  EXPECT_TRUE(placed.hasPowers());

  // Damaged placements are skipped; a huge length is capped.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto skipped =
      BA::place(file, {{nan, 5, 0}, {0, std::numeric_limits<double>::infinity(), 0}}, 1);
  for (const float v : skipped.onset) EXPECT_EQ(v, 0.0f);
  EXPECT_LE(BA::place(BA::Features::empty(), {}, 1e12).seconds, 6 * 3600.0);
}

TEST(SongFeatures, TracksAreMixedAtACommonPeak) {
  const BA::Features loud = ramp(10, 80, 100);
  BA::Features quiet = ramp(10, 80, 0.01f);
  const auto mix = BA::combine({loud, quiet});
  ASSERT_EQ(mix.onset.size(), 10u);
  EXPECT_NEAR(mix.onset[9], 2.0f, 1e-5);
  EXPECT_NEAR(mix.low[9], 1.0f, 1e-5);  // scaled by the onset peak, not its own
  EXPECT_NEAR(mix.energy[79], 2.0f, 1e-5);
  EXPECT_TRUE(mix.hasPowers());
  EXPECT_EQ(BA::combine({loud}), loud);
  EXPECT_EQ(BA::combine({}), BA::Features::empty());
  quiet.power.clear();
  quiet.lowPower.clear();
  quiet.highPower.clear();
  EXPECT_FALSE(BA::combine({loud, quiet}).hasPowers());
}

TEST(SongFeatures, FailuresReachTheCaller) {
  test::TempDir dir;
  const Song none = songOf({track("Drums", AudioFileRef::noFile())});
  try {
    BA::songFeatures(none, dir.path(), {});
    FAIL();
  } catch (const BA::ReadError& e) {
    EXPECT_EQ(e.description(), "No audio to detect the tempo from");
  }
  Track outside = track("Drums", ref("../other/drums.wav"));
  try {
    BA::songFeatures(songOf({outside}), dir.path(), {outside.id});
    FAIL();
  } catch (const BA::ReadError& e) {
    EXPECT_EQ(e.description(), "Cannot read drums.wav");
  }
}

TEST(SongFeatures, ProgressOfUncachedThenCachedFiles) {
  test::TempDir dir;
  std::vector<Track> tracks;
  std::vector<Uuid> ids;
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
    test::BandLoop loop;
    loop.map = test::steadyMap(120);
    loop.seconds = 2;
    ASSERT_TRUE(loop.write(dir / (std::string("stems/") + name)));
    tracks.push_back(track(name, ref(std::string("stems/") + name, 2)));
    ids.push_back(tracks.back().id);
  }
  const Song song = songOf(tracks);
  std::vector<double> reports;
  const auto first =
      BA::songFeatures(song, dir.path(), ids, [&](double p) { reports.push_back(p); });
  ASSERT_GT(reports.size(), 6u);
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i], reports[i - 1] - 1e-12);
  EXPECT_EQ(reports.back(), 1.0);
  EXPECT_TRUE(std::filesystem::exists(dir / "analysis/stems__b.wav.onsets"));
  reports.clear();
  const auto second =
      BA::songFeatures(song, dir.path(), ids, [&](double p) { reports.push_back(p); });
  EXPECT_EQ(reports, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0, 1.0}));
  EXPECT_EQ(second, first);
  EXPECT_EQ(first.onset.size(), static_cast<size_t>(std::ceil(2 * 86.1328125)) + 1);
}
