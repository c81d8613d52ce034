#include <gtest/gtest.h>

#include <cmath>

#include "engine/ControlRig.h"
#include "support/RealtimeGuard.h"

namespace tavrin {
namespace {

using test::ControlRig;

constexpr int64_t kFrames = 96000;  // 2 s at 48 kHz

// Two pulse stems, the first on channels 1-2, the second on 3-4, playing
// from their start without a count-in.
struct TwoStems : ControlRig {
  TwoStems() : ControlRig(8) {
    test::writePulseFile(dir / "A.wav", AudioContainer::wav, AudioSampleFormat::pcm24, test::kRate,
                         2, kFrames, 0);
    test::writePulseFile(dir / "B.wav", AudioContainer::wav, AudioSampleFormat::pcm24, test::kRate,
                         2, kFrames, 1);
    install({{"A.wav", OutputRouting::deviceChannels(0, 2)},
             {"B.wav", OutputRouting::deviceChannels(2, 2)}});
    engine->transport().play(false);
  }
};

bool silent(const std::vector<float>& channel) {
  for (float s : channel)
    if (s != 0.0f) return false;
  return true;
}

TEST(EngineMix, MutingATrackMidSongSilencesItsPairFromTheNextCallback) {
  TwoStems rig;
  auto& mix = rig.engine->mix();
  ASSERT_EQ(mix.trackInfos().size(), 2u);
  test::Planar out = rig.render({512, 512, 512, 512});
  EXPECT_FALSE(silent(out[2]));
  EXPECT_FALSE(silent(out[0]));

  mix.setMuted(1, true);
  EXPECT_TRUE(mix.isMuted(1));
  EXPECT_FALSE(mix.isMuted(0));
  EXPECT_FALSE(mix.isAudible(1));
  EXPECT_TRUE(mix.isAudible(0));
  EXPECT_TRUE(rig.engine->state().song.track(rig.trackIDs[1])->isMuted);
  EXPECT_TRUE(rig.engine->songs().current()->song.track(rig.trackIDs[1])->isMuted);

  // The next callback fades the pair out over its length; every callback
  // after it is silent on that pair, the other pair plays on.
  const int64_t at = rig.engine->transport().currentSongFrame();
  out = rig.render({512});
  EXPECT_NE(out[2][0], 0.0f);
  EXPECT_LT(out[2][256], test::pulseSample(1, at + 256, 0) * 0.6f);
  EXPECT_GT(out[2][256], test::pulseSample(1, at + 256, 0) * 0.4f);
  EXPECT_LT(std::abs(out[2][511]), test::pulseSample(1, at + 511, 0) / 256.0f);
  out = rig.render({300, 700});
  EXPECT_TRUE(silent(out[2]));
  EXPECT_TRUE(silent(out[3]));
  EXPECT_FALSE(silent(out[0]));

  // Solo of the first track leaves only it; a mute beats a solo.
  mix.setMuted(1, false);
  mix.setSoloed(0, true);
  EXPECT_TRUE(mix.isSoloed(0));
  EXPECT_FALSE(mix.isAudible(1));
  out = rig.render({512, 512});
  EXPECT_TRUE(silent(std::vector<float>(out[2].begin() + 512, out[2].end())));
  mix.setMuted(0, true);
  EXPECT_FALSE(mix.isAudible(0));
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

TEST(EngineMix, APreviewChangesOnlyWhatIsHeard) {
  TwoStems rig;
  auto& mix = rig.engine->mix();
  const Song song = rig.engine->state().song;
  const StemProgram& program = *rig.engine->songs().current()->program;
  rig.render({512});

  mix.previewMix(
      [&](Song& s) { s.updateTrack(rig.trackIDs[1], [](Track& t) { t.isMuted = true; }); });
  EXPECT_EQ(program.gains[1]->load(), 0.0f);
  EXPECT_EQ(rig.engine->state().song, song);
  EXPECT_TRUE(mix.isAudible(1));
  EXPECT_FALSE(mix.isMuted(1));
  test::Planar out = rig.render({512, 512});
  EXPECT_TRUE(silent(std::vector<float>(out[2].begin() + 512, out[2].end())));

  mix.endMixPreview();
  EXPECT_EQ(program.gains[1]->load(), 1.0f);
  out = rig.render({512, 512});
  EXPECT_FALSE(silent(std::vector<float>(out[2].begin() + 512, out[2].end())));

  mix.previewMix(std::set<Uuid>{rig.trackIDs[0]});
  EXPECT_EQ(program.gains[0]->load(), 1.0f);
  EXPECT_EQ(program.gains[1]->load(), 0.0f);
  EXPECT_EQ(rig.engine->state().song, song);
  mix.endMixPreview();
  EXPECT_EQ(program.gains[1]->load(), 1.0f);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

TEST(EngineMix, MuteOfAnUnknownSlotAndPositionsOutOfRange) {
  TwoStems rig;
  auto& mix = rig.engine->mix();
  const Song before = rig.engine->state().song;
  mix.setMuted(7, true);
  mix.setSoloed(-1, true);
  EXPECT_EQ(rig.engine->state().song, before);
  EXPECT_FALSE(mix.isMuted(-1));
  EXPECT_FALSE(mix.isSoloed(2));
  EXPECT_TRUE(mix.isAudible(2));
  EXPECT_TRUE(mix.isAudible(-1));
}

TEST(EngineMix, OutputPairGainsAreRoundedHeldInRangeAndReachTheRenderer) {
  ControlRig rig;
  auto& mix = rig.engine->mix();
  auto& gains = rig.engine->renderer().outputGains;
  struct Case {
    double db;
    int64_t channel;
    int64_t key;
    double recorded;
    float linear;  // on the pair's two channels
  };
  const Case cases[] = {
      {3.14, 5, 4, 3.1, static_cast<float>(std::pow(10.0, 3.1 / 20.0))},
      {-80, 0, 0, -60, 0.0f},
      {9, 2, 2, 6, static_cast<float>(std::pow(10.0, 6.0 / 20.0))},
      {-3, -4, 0, -3, static_cast<float>(std::pow(10.0, -3.0 / 20.0))},
      {-6, 62, 62, -6, static_cast<float>(std::pow(10.0, -6.0 / 20.0))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.db);
    mix.setOutputGain(c.db, c.channel);
    EXPECT_EQ(mix.outputGainDb(c.key), c.recorded);
    EXPECT_EQ(mix.outputGainDb(c.key + 1), c.recorded);
    EXPECT_EQ(gains[static_cast<size_t>(c.key)].load(), c.linear);
    EXPECT_EQ(gains[static_cast<size_t>(c.key + 1)].load(), c.linear);
  }
  EXPECT_NEAR(gains[4].load(), 1.429, 0.001);

  // 0.04 dB rounds to 0: the entry goes and the pair is at unity again.
  mix.setOutputGain(0.04, 0);
  EXPECT_EQ(mix.outputPairGainsDb().count(0), 0u);
  EXPECT_EQ(mix.outputGainDb(1), 0.0);
  EXPECT_EQ(gains[0].load(), 1.0f);

  // Beyond the renderer's 64 channels only the published value changes.
  mix.setOutputGain(-3, 64);
  EXPECT_EQ(mix.outputGainDb(64), -3.0);
  for (size_t c = 0; c < 2; ++c) EXPECT_EQ(gains[c].load(), 1.0f);
}

TEST(EngineMix, AnOutputPairAtMinusSixDecibelsIsScaledExactly) {
  TwoStems rig;
  rig.engine->mix().setOutputGain(-6, 0);
  const float g = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
  // The first callback ramps to the new gain; the ones after hold it.
  rig.render({512});
  const int64_t from = rig.engine->transport().currentSongFrame();
  const test::Planar out = rig.render({400, 900});
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
  for (size_t k = 0; k < out[0].size(); ++k) {
    const int64_t f = from + static_cast<int64_t>(k);
    ASSERT_EQ(out[0][k], test::pulseSample(0, f, 0) * g) << k;
    ASSERT_EQ(out[2][k], test::pulseSample(1, f, 0)) << k;
  }
}

TEST(EngineMix, MetersReturnThePeaksSinceTheLastTakeAndReset) {
  ControlRig rig(4);
  const float level = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
  test::writeSineFile(rig.dir / "Sine.wav", test::kRate, kFrames, level);
  rig.install({{"Sine.wav", OutputRouting::deviceChannels(0, 2)}});
  rig.engine->transport().play(false);
  rig.render({512, 512, 512});
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);

  auto& mix = rig.engine->mix();
  const auto first = mix.takeMeterLevels();
  ASSERT_EQ(first.outputs.size(), 4u);
  EXPECT_NEAR(first.outputs[0], 0.5012, 0.0001);
  EXPECT_NEAR(first.outputs[1], 0.5012, 0.0001);
  EXPECT_EQ(first.outputs[2], 0.0f);
  ASSERT_TRUE(first.track(rig.trackIDs[0]));
  EXPECT_NEAR(*first.track(rig.trackIDs[0]), 0.5012, 0.0001);
  EXPECT_TRUE(first.fx.empty());

  const auto second = mix.takeMeterLevels();
  EXPECT_EQ(second.outputs, std::vector<float>(4, 0.0f));
  EXPECT_EQ(second.track(rig.trackIDs[0]), 0.0f);
  EXPECT_FALSE(second.track(Uuid::random()));

  // The published channel count decides how many outputs are read.
  for (const auto& [channels, expected] :
       std::vector<std::pair<int64_t, size_t>>{{70, 64}, {0, 0}, {-3, 0}, {2, 2}}) {
    rig.engine->context().state.graphOutputChannels = channels;
    EXPECT_EQ(mix.takeMeterLevels().outputs.size(), expected) << channels;
  }
}

TEST(EngineMix, MetersWithoutASongReadOnlyTheOutputs) {
  ControlRig rig;
  rig.engine->renderer().outputPeaks[1].store(0.25f);
  const auto levels = rig.engine->mix().takeMeterLevels();
  EXPECT_TRUE(levels.tracks.empty());
  EXPECT_TRUE(levels.fx.empty());
  ASSERT_EQ(levels.outputs.size(), 2u);
  EXPECT_EQ(levels.outputs[1], 0.25f);
  EXPECT_EQ(rig.engine->renderer().outputPeaks[1].load(), 0.0f);
}

TEST(EngineMix, GroupsPassOnTheirRoutingAndTheCacheFollowsEdits) {
  ControlRig rig;
  test::writePulseFile(rig.dir / "A.wav", AudioContainer::wav, AudioSampleFormat::pcm24,
                       test::kRate, 2, 4800, 0);
  Song song = Song::make(Uuid::random(), "Grouped");
  const Uuid group = Uuid::random();
  song.tracks.push_back(TrackNode::group(
      TrackGroup::make(group, "Band", false, false, 0, OutputRouting::deviceChannels(4, 2), {})));
  rig.install({{"A.wav"}}, song);
  auto& mix = rig.engine->mix();
  EXPECT_EQ(mix.inheritedRouting(group), OutputRouting::deviceChannels(4, 2));
  EXPECT_EQ(mix.inheritedRouting(Uuid::random()), OutputRouting::deviceChannels(0, 2));

  mix.applySongEdit([&](Song& s) {
    s.updateGroup(group, [](TrackGroup& g) { g.output = OutputRouting::deviceChannels(6, 2); });
  });
  EXPECT_EQ(mix.inheritedRouting(group), OutputRouting::deviceChannels(6, 2));
}

TEST(EngineMix, ACaptureIsNoneUntilTheOutputPassedItsEnd) {
  ControlRig rig;
  auto& mix = rig.engine->mix();
  EXPECT_FALSE(mix.capturedOutput());
  mix.captureOutput(100, 4);
  EXPECT_FALSE(mix.capturedOutput());
  std::vector<float> left(256);
  for (size_t k = 0; k < left.size(); ++k) left[k] = static_cast<float>(k);
  const float* planes[] = {left.data()};
  rig.engine->graph().peakMeter().process(TapBuffer{planes, 256, 1}, TapTime{0, test::kRate, true});
  EXPECT_EQ(mix.capturedOutput(), (std::vector<float>{100, 101, 102, 103}));
}

}  // namespace
}  // namespace tavrin
