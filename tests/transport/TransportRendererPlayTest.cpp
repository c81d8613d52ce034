#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "RendererRig.h"
#include "TavrinCore/audio/ClickTrack.h"
#include "TavrinCore/guide/SystemGuideSpeaker.h"
#include "TavrinCore/platform/audiodevice/NullDevice.h"
#include "TavrinCore/platform/audiodevice/OfflineRender.h"
#include "guide/GuideTestSupport.h"
#include "support/ListenFile.h"

namespace tavrin {
namespace {

using test::kRate;
using test::pulse;
using Kind = TransportCommand::Kind;

constexpr int64_t kFire = 96000;
constexpr int64_t kStart = 1000;  // song frame the play starts from
constexpr float kCountInGain = 0.5f;

TransportCommand seekTo(int64_t stage, int64_t fireAt = -1) {
  TransportCommand c(Kind::seek);
  c.stageID = stage;
  c.fireAt = fireAt;
  return c;
}

TransportCommand playWithCountIn() {
  TransportCommand c(Kind::play);
  c.fireAt = kFire;
  c.countInBeats = 4;
  c.countInBeatFrames = 24000.0;
  c.countInBeatsPerBar = 4;
  c.countInGain = kCountInGain;
  return c;
}

// The count-in click the renderer must produce at an output sample: the same
// burst formula as the click track, accented a whole bar before the fire.
float countInClick(int64_t s) {
  float v = 0.0f;
  for (int64_t k = 1; k <= 4; ++k) {
    const int64_t onset = kFire - 24000 * k;
    if (s >= onset && s < onset + ClickTrack::burstFrames(kRate))
      v += ClickTrack::burstSample(s - onset, kRate, k % 4 == 0) * kCountInGain;
  }
  return v;
}

// Stems land where the anchor puts them: `segments` lists (first sample,
// song frame there) in order, before the first of which nothing plays.
struct Segment {
  int64_t sample;
  int64_t songFrame;
};

void expectStems(const test::Planar& out, const std::vector<Segment>& segments) {
  const int64_t frames = static_cast<int64_t>(out[0].size());
  size_t seg = 0;
  for (int64_t s = 0; s < frames; ++s) {
    while (seg < segments.size() && segments[seg].sample <= s) ++seg;
    if (seg == 0) {
      for (int c = 0; c < 5; ++c) ASSERT_EQ(out[c][s], 0.0f) << "channel " << c << " sample " << s;
      continue;
    }
    const int64_t f = segments[seg - 1].songFrame + (s - segments[seg - 1].sample);
    ASSERT_EQ(out[0][s], pulse(f)) << s;  // mono stem on a pair: both sides
    ASSERT_EQ(out[1][s], pulse(f)) << s;
    ASSERT_EQ(out[2][s], pulse(f, 0)) << s;  // stereo stem on channels 3-4
    ASSERT_EQ(out[3][s], pulse(f, 1)) << s;
    ASSERT_EQ(out[4][s], pulse(f)) << s;  // mono stem on one channel
  }
}

double energy(const std::vector<float>& s, int64_t from, int64_t to) {
  double e = 0;
  for (int64_t f = std::max<int64_t>(from, 0); f < std::min<int64_t>(to, s.size()); ++f)
    e += double(s[f]) * s[f];
  return e / double(std::max<int64_t>(to - from, 1));
}

TEST(TransportRendererPlay, CountInThenEveryFrameIsTheAnchoredStemFrame) {
  test::ThreeStemRig rig;
  rig.renderer.clickRouting.store(OutputRoute::word(6, 2));
  rig.renderer.guideRouting.store(OutputRoute::word(5, 1));
  rig.renderer.guideGain.store(1.0f);

  // Real speech: the count-in numbers come from espeak-ng.
  test::GuideRig voice(std::make_shared<SystemGuideSpeaker>());
  auto table = test::frameTable({}, {}, {});
  voice.speakAll({table});
  auto tables = std::shared_ptr<const GuideTables>(
      new GuideTables(1, {{rig.program->id, table}}, kRate, voice.voice));
  rig.renderer.publish(tables);

  ASSERT_TRUE(rig.renderer.push(seekTo(rig.offer(0, kStart))));
  ASSERT_TRUE(rig.renderer.push(playWithCountIn()));

  audiodevice::OfflineRender offline(kRate, 8, 512);
  std::vector<float> interleaved;
  for (int second = 0; second < 4; ++second) {
    const auto part = offline.render(rig.graph.ioProc(), 48000);
    interleaved.insert(interleaved.end(), part.begin(), part.end());
    rig.producer->refill();
  }
  const auto out = test::deinterleave(interleaved, 8);
  test::writeListenFile("TransportRenderer.countInAndStems", out, kRate);

  expectStems(out, {{kFire, kStart}});
  EXPECT_EQ(out[0][kFire - 1], 0.0f);
  EXPECT_NE(out[0][kFire], 0.0f);  // the first stem sample sounds at the fire

  for (int64_t s = 0; s < kFire + 2000; ++s) {
    ASSERT_EQ(out[6][s], countInClick(s)) << s;
    ASSERT_EQ(out[7][s], countInClick(s)) << s;
  }
  // The accented first click is the 1,600 Hz burst, the others 1,000 Hz.
  EXPECT_EQ(out[6][10], ClickTrack::burstSample(10, kRate, true) * kCountInGain);
  EXPECT_EQ(out[6][24010], ClickTrack::burstSample(10, kRate, false) * kCountInGain);
  EXPECT_EQ(out[6][1440], countInClick(1440));
  EXPECT_EQ(out[6][1441], 0.0f);

  // The spoken numbers begin on the four beats, silent just before each.
  for (int64_t beat = 0; beat < 4; ++beat) {
    SCOPED_TRACE(beat);
    EXPECT_GT(energy(out[5], beat * 24000, beat * 24000 + 4800), 1e-4);
    EXPECT_EQ(energy(out[5], beat * 24000 - 480, beat * 24000), 0.0);
  }

  const auto status = rig.renderer.readStatus();
  EXPECT_EQ(status.countInOnsets, 4);
  EXPECT_TRUE(status.isPlaying);
  EXPECT_EQ(status.lastFireSample, kFire);
  EXPECT_EQ(status.lastFireKind, 1);
  EXPECT_EQ(status.lastFireSongFrame, kStart);
}

// Plays a show with a count-in, a timed seek and a chain, in blocks of the
// given sizes, and returns all 8 channels.
test::Planar playShow(const std::vector<int64_t>& sizes, int64_t total) {
  test::ThreeStemRig rig;
  auto config = std::make_shared<const TransportConfig>(test::configFields(7));
  rig.renderer.publish(config);
  rig.renderer.clickRouting.store(OutputRoute::word(6, 2));
  rig.renderer.clickGain.store(0.3f);
  EXPECT_TRUE(rig.renderer.push(seekTo(rig.offer(0, kStart))));
  EXPECT_TRUE(rig.renderer.push(playWithCountIn()));

  test::BlockRunner runner(rig.graph, 8);
  std::vector<float> interleaved;
  bool jumpsSent = false;
  for (size_t i = 0; runner.sampleTime() < total; ++i) {
    runner.run(std::min(sizes[i % sizes.size()], total - runner.sampleTime()), interleaved);
    rig.producer->refill();
    if (!jumpsSent && runner.sampleTime() >= 100000) {
      jumpsSent = true;
      EXPECT_TRUE(rig.renderer.push(seekTo(rig.offer(1, 500000), 150000)));
      TransportCommand chain(Kind::chain);
      chain.stageID = rig.offer(2, 20000, true);
      chain.endFrame = 560000;
      EXPECT_TRUE(rig.renderer.push(chain));
    }
  }
  const auto status = rig.renderer.readStatus();
  EXPECT_EQ(status.chainFires, 1);
  EXPECT_EQ(status.lastStageID, 2);
  EXPECT_EQ(status.lastChainStageID, 3);
  EXPECT_EQ(status.timelineResets, 0);
  return test::deinterleave(interleaved, 8);
}

TEST(TransportRendererPlay, SeeksAndChainsLandOnTheExactFrameWhateverTheBlockSizes) {
  constexpr int64_t total = 240000;
  std::mt19937 random(11);
  std::uniform_int_distribution<int64_t> size(1, 20000);
  std::vector<int64_t> randomSizes;
  for (int i = 0; i < 200; ++i) randomSizes.push_back(size(random));

  const auto fixed = playShow({512}, total);
  const auto varied = playShow(randomSizes, total);
  expectStems(fixed, {{kFire, kStart}, {150000, 500000}, {210000, 20000}});
  for (size_t c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    ASSERT_EQ(fixed[c], varied[c]);
  }
  EXPECT_GT(energy(fixed[6], 96000, 96000 + 1441), 0.0);  // the click plays after the fire
}

TEST(TransportRendererPlay, PacedNullDeviceGivesTheOfflineResult) {
  auto runOn = [](bool paced) {
    test::ThreeStemRig rig;
    rig.renderer.clickRouting.store(OutputRoute::word(6, 2));
    EXPECT_TRUE(rig.renderer.push(seekTo(rig.offer(0, kStart))));
    EXPECT_TRUE(rig.renderer.push(playWithCountIn()));
    std::vector<float> captured;
    if (!paced) {
      audiodevice::OfflineRender offline(kRate, 8, 64);
      for (int second = 0; second < 3; ++second) {
        const auto part = offline.render(rig.graph.ioProc(), 48000);
        captured.insert(captured.end(), part.begin(), part.end());
        rig.producer->refill();
      }
      return test::deinterleave(captured, 8);
    }
    ManualHostClock clock(5'000'000'000);
    audiodevice::NullDevice::Config config;
    config.bufferFrames = 64;
    config.inputStreams = {};
    config.outputStreams = {8};
    audiodevice::NullDevice device(config, clock);
    captured.assign(3 * 48000 * 8, 0.0f);
    size_t at = 0;
    int captureID = 0;
    EXPECT_EQ(rig.graph.attach(device), audiodevice::kOK);
    // Runs after the graph's procedure in each cycle: copies what it wrote.
    EXPECT_EQ(device.createIOProc(
                  [&](const audiodevice::AudioBufferList*, audiodevice::AudioBufferList* out,
                      const audiodevice::AudioTimeStamp&, uint32_t frames) {
                    const size_t n = size_t{frames} * 8;
                    for (size_t i = 0; i < n && at + i < captured.size(); ++i)
                      captured[at + i] = out->buffers[0].data[i];
                    at += n;
                  },
                  captureID),
              audiodevice::kOK);
    EXPECT_EQ(device.startIOProc(captureID), audiodevice::kOK);
    for (int second = 1; second <= 3; ++second) {
      clock.advanceNanos(1'000'000'000);
      while (device.cycles() < 750 * second) std::this_thread::yield();
      rig.producer->refill();
    }
    device.stopIOProc(captureID);
    rig.graph.detach();
    return test::deinterleave(captured, 8);
  };
  const auto offline = runOn(false);
  const auto paced = runOn(true);
  expectStems(paced, {{kFire, kStart}});
  for (size_t c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    ASSERT_EQ(offline[c], paced[c]);
  }
}

}  // namespace
}  // namespace tavrin
