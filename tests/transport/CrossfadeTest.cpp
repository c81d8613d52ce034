// Two songs crossfading through the renderer: the outgoing program fades out
// under the incoming one on the automatic curve or following the crossfade
// fader, rendered through an offline device inside the realtime guard.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "TavrinCore/engine/AudioGraph.h"
#include "TavrinCore/platform/Lv2Host.h"
#include "TavrinCore/platform/audiodevice/OfflineRender.h"
#include "TavrinCore/plugins/PluginCatalog.h"
#include "TavrinCore/plugins/SampleDelay.h"
#include "TavrinCore/transport/MixBox.h"
#include "TavrinCore/transport/OutputRoute.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "TavrinCore/transport/TransportRenderer.h"
#include "tests/transport/RendererRig.h"

namespace tavrin {
namespace {

using Kind = TransportCommand::Kind;
using test::kRate;

constexpr int64_t kBuffer = 64;
constexpr int64_t kSongEnd = 48000;  // where the first song chains on
constexpr int64_t kRetire = 96000;   // 2 s
constexpr uint32_t kChannels = 6;

// A value per program, stem, channel and frame.
using Source = std::function<float(int64_t program, size_t stem, int channel, int64_t frame)>;

// Uncorrelated noise of constant power: a random sign per sample.
float noise(int64_t program, size_t stem, int channel, int64_t frame) {
  uint64_t h = static_cast<uint64_t>(frame) * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<uint64_t>(program) << 40) ^ (static_cast<uint64_t>(stem) << 20) ^
       static_cast<uint64_t>(channel);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return (h & 1) != 0 ? 0.25f : -0.25f;
}

float one(int64_t, size_t, int, int64_t) {
  return 1.0f;
}

// Song A's mix box, built for its program id.
using BoxMaker = std::function<std::shared_ptr<MixBox>(int64_t programID)>;

// Song A (live first) and song B (chained on with a crossfade), two stereo
// stems each. With `apart` song A plays on channels 1-2 and song B on 3-4, so
// each program's gain can be read by itself; otherwise both share 1-2.
// Channels 5-6 are left for song A's FX channels.
struct CrossfadeRig {
  StemStreamer streamer{kRate};
  std::shared_ptr<StemProgram> a = streamer.addProgram(2);
  std::shared_ptr<StemProgram> b = streamer.addProgram(2);
  std::shared_ptr<const TransportConfig> configA =
      std::make_shared<const TransportConfig>(test::configFields(1));
  std::shared_ptr<const TransportConfig> configB =
      std::make_shared<const TransportConfig>(test::configFields(2));
  TransportRenderer renderer{kRate};
  AudioGraph graph{renderer};
  audiodevice::OfflineRender offline{kRate, kChannels, kBuffer};
  Source source;
  test::Planar out = test::Planar(kChannels);
  int64_t nextStage = 1;

  CrossfadeRig(Source s, bool apart, const BoxMaker& boxA = nullptr) : source(std::move(s)) {
    for (size_t i = 0; i < 2; ++i) {
      a->routing[i]->store(OutputRoute::word(0, 2));
      b->routing[i]->store(OutputRoute::word(apart ? 2 : 0, 2));
    }
    if (boxA) {
      TransportConfig::Fields f = test::configFields(1);
      f.mix = boxA(a->id);
      configA = std::make_shared<const TransportConfig>(std::move(f));
    }
    renderer.attach(&streamer);
    renderer.publish(configA);
  }

  // Stages a program from frame 0 in a set and offers it.
  int64_t offer(int setIndex, const StemProgram& program, const TransportConfig& config,
                bool chain) {
    StreamSet& set = streamer.set(setIndex);
    set.ensureRings(2, streamer.ringCapacity);
    for (auto& ring : set.rings) ring->reset(0, std::numeric_limits<int64_t>::max(), 2);
    set.program = &program;
    set.config = &config;
    refill();
    const int64_t id = nextStage++;
    streamer.offer(chain, id, setIndex, 0, &program, &config);
    return id;
  }

  // Tops up every ring in use, as the stem reader would between callbacks.
  void refill() {
    std::vector<float> left(4096), right(4096);
    for (int s = 0; s < StemStreamer::setCount; ++s) {
      StreamSet& set = streamer.set(s);
      if (!set.program) continue;
      for (size_t i = 0; i < set.rings.size(); ++i) {
        TrackRing& ring = *set.rings[i];
        for (;;) {
          const int64_t room = std::min<int64_t>(ring.room(), 4096);
          if (room <= 0) break;
          const int64_t w = std::max(ring.writeFrame.load(), ring.readFrame.load());
          for (int64_t j = 0; j < room; ++j) {
            left[static_cast<size_t>(j)] = source(set.program->id, i, 0, w + j);
            right[static_cast<size_t>(j)] = source(set.program->id, i, 1, w + j);
          }
          if (ring.write(left.data(), right.data(), room) == 0) break;
        }
      }
    }
  }

  // Song A playing from sample 0; song B chained at its end with a retire.
  void start(int64_t retireFrames, int64_t retireLimitFrame = -1) {
    TransportCommand seek(Kind::seek);
    seek.stageID = offer(0, *a, *configA, false);
    TransportCommand play(Kind::play);
    ASSERT_TRUE(renderer.push(play));
    ASSERT_TRUE(renderer.push(seek));
    TransportCommand chain(Kind::chain);
    chain.stageID = offer(1, *b, *configB, true);
    chain.endFrame = kSongEnd;
    chain.retireFrames = retireFrames;
    chain.retireLimitFrame = retireLimitFrame;
    ASSERT_TRUE(renderer.push(chain));
  }

  // Renders up to sample `until`, in pieces the rings always cover.
  void renderTo(int64_t until) {
    while (offline.sampleTime() < until) {
      const int64_t n = std::min<int64_t>(until - offline.sampleTime(), 4800);
      const auto part = test::deinterleave(offline.render(graph.ioProc(), n), kChannels);
      for (uint32_t c = 0; c < kChannels; ++c)
        out[c].insert(out[c].end(), part[c].begin(), part[c].end());
      refill();
    }
  }
};

double power(const test::Planar& out, int64_t from, int64_t to) {
  double sum = 0.0;
  for (int c = 0; c < 2; ++c)
    for (int64_t s = from; s < to; ++s) sum += static_cast<double>(out[c][s]) * out[c][s];
  return sum / static_cast<double>(2 * (to - from));
}

TEST(Crossfade, SummedPowerStaysFlatThroughTheRetire) {
  CrossfadeRig rig(noise, false);
  rig.start(kRetire);
  rig.renderTo(kSongEnd + kRetire + 48000);

  // Two stems of power 1/16 each, uncorrelated: 1/8 before, during, after.
  const double reference = power(rig.out, 0, kSongEnd);
  EXPECT_NEAR(reference, 0.125, 0.002);
  constexpr int64_t kWindow = 12000;
  for (int64_t from = kSongEnd - 24000; from < kSongEnd + kRetire + 24000; from += kWindow) {
    SCOPED_TRACE(from);
    const double db = 10.0 * std::log10(power(rig.out, from, from + kWindow) / reference);
    EXPECT_LT(std::fabs(db), 0.1);
  }

  const auto st = rig.renderer.readStatus();
  EXPECT_EQ(st.crossfadesBegun, 1);
  EXPECT_EQ(st.crossfadesEnded, 1);
  EXPECT_EQ(st.crossfadesCut, 0);
  EXPECT_EQ(st.retireFireSample, kSongEnd);
  EXPECT_EQ(st.retireEndSample, kSongEnd + kRetire);
  EXPECT_EQ(st.retireFireSongFrame, kSongEnd);
  EXPECT_EQ(st.lastCrossfadeEndFire, kSongEnd);
  EXPECT_EQ(st.lastCrossfadeEndPosition, 1.0f);
  EXPECT_EQ(st.retiringProgram, -1);
  EXPECT_EQ(st.retiringSet, -1);
  EXPECT_EQ(rig.streamer.retireState.load(), 0);
  EXPECT_FALSE(rig.renderer.retiring().has_value());
}

TEST(Crossfade, OutgoingAndIncomingGainsFollowTheCurve) {
  CrossfadeRig rig(one, true);
  rig.start(kRetire);
  rig.renderTo(kSongEnd + kRetire + 4800);
  for (const int64_t s : {kSongEnd - 1, kSongEnd, kSongEnd + 24000, kSongEnd + 48000,
                          kSongEnd + 72000, kSongEnd + kRetire - 1, kSongEnd + kRetire}) {
    SCOPED_TRACE(s);
    const double x = std::clamp(static_cast<double>(s - kSongEnd) / kRetire, 0.0, 1.0);
    // Two stems of 1.0 on each program's pair; the ramp is linear within a
    // callback between the curve's values at its ends.
    EXPECT_NEAR(rig.out[0][s], 2.0 * std::cos(x * std::numbers::pi / 2), 2e-3);
    EXPECT_NEAR(rig.out[2][s], s < kSongEnd ? 0.0 : 2.0 * std::sin(x * std::numbers::pi / 2), 2e-3);
  }
  EXPECT_EQ(rig.out[0][kSongEnd + kRetire], 0.0f);
  EXPECT_EQ(rig.out[2][kSongEnd + kRetire], 2.0f);
}

TEST(Crossfade, ArmedFaderHoldsFromTheStartAndMovesOneRampPerCallback) {
  CrossfadeRig rig(one, true);
  rig.renderer.crossfadeFader.store(TransportRenderer::armedFaderValue(0.0));
  rig.start(kRetire);
  rig.renderTo(kSongEnd + kBuffer);
  auto st = rig.renderer.readStatus();
  EXPECT_TRUE(st.crossfadeHeld);
  ASSERT_TRUE(rig.renderer.retiring().has_value());
  EXPECT_TRUE(rig.renderer.retiring()->armedStart);
  // Held at 0: the incoming program is silent, the outgoing one whole.
  EXPECT_EQ(rig.out[2][kSongEnd + kBuffer - 1], 0.0f);
  EXPECT_EQ(rig.out[0][kSongEnd + kBuffer - 1], 2.0f);
  // Held, the crossfade runs to its limit (here its planned end).
  EXPECT_EQ(st.retireEndSample, kSongEnd + kRetire);

  // 0 → 0.25 over the next callback.
  const int64_t S = kSongEnd + kBuffer;
  rig.renderer.crossfadeFader.store(TransportRenderer::faderValue(kSongEnd, 0.25, false));
  rig.renderTo(S + 4 * kBuffer);
  // The ramp starts at 0 and reaches the new position at the callback's end:
  // sin(π/8) in, cos(π/8) out, and stays there while the fader stays.
  EXPECT_EQ(rig.out[2][S], 0.0f);
  EXPECT_EQ(rig.out[0][S], 2.0f);
  EXPECT_NEAR(rig.out[2][S + kBuffer / 2], 0.3827, 2e-4);
  for (const int64_t s : {S + kBuffer, S + 3 * kBuffer}) {
    EXPECT_NEAR(rig.out[2][s], 2.0 * 0.3827, 2e-4);
    EXPECT_NEAR(rig.out[0][s], 2.0 * 0.9239, 2e-4);
  }
  EXPECT_EQ(rig.renderer.readStatus().crossfadeHeld, true);
}

TEST(Crossfade, HeldFaderIsDrawnToTheEndAtTheLimit) {
  CrossfadeRig rig(one, true);
  // Planned 1 s, but a held fader may take it up to 3 s past the song end.
  constexpr int64_t kLimit = kSongEnd + 3 * 48000;
  rig.start(48000, kSongEnd + 3 * 48000);
  rig.renderTo(kSongEnd + kBuffer);
  rig.renderer.crossfadeFader.store(TransportRenderer::faderValue(kSongEnd, 0.2, false));
  rig.renderTo(kLimit + 4800);

  const auto gainOut = [&](int64_t s) { return rig.out[0][static_cast<size_t>(s)] / 2.0; };
  const double still = std::cos(0.2 * std::numbers::pi / 2);
  EXPECT_NEAR(gainOut(kLimit - 2400 - kBuffer), still, 1e-4);
  // Halfway through the 2,400-frame close-out: 0.2 + 0.8 × 0.5.
  EXPECT_NEAR(gainOut(kLimit - 1200), std::cos(0.6 * std::numbers::pi / 2), 2e-3);
  EXPECT_LT(gainOut(kLimit - 1), 2e-3);
  EXPECT_EQ(gainOut(kLimit), 0.0);
  EXPECT_EQ(rig.out[2][kLimit], 2.0f);
  const auto st = rig.renderer.readStatus();
  EXPECT_EQ(st.crossfadesEnded, 1);
  EXPECT_EQ(st.retireEndSample, kLimit);
  EXPECT_EQ(st.lastCrossfadeEndPosition, 1.0f);
  EXPECT_FALSE(st.crossfadeHeld);
}

TEST(Crossfade, ReleaseFinishesTheRestOfThePlannedLength) {
  CrossfadeRig rig(one, true);
  rig.renderer.crossfadeFader.store(TransportRenderer::armedFaderValue(0.25));
  rig.start(1000, kSongEnd + 20000);
  rig.renderTo(kSongEnd + kBuffer);
  const int64_t S = kSongEnd + kBuffer;
  rig.renderer.crossfadeFader.store(TransportRenderer::faderValue(kSongEnd, 0.25, true));
  rig.renderTo(S + kBuffer);
  auto st = rig.renderer.readStatus();
  EXPECT_FALSE(st.crossfadeHeld);
  EXPECT_EQ(st.retireEndSample, S + 750);
  rig.renderTo(S + 2000);
  st = rig.renderer.readStatus();
  EXPECT_EQ(st.crossfadesEnded, 1);
  EXPECT_EQ(st.retireEndSample, S + 750);
  EXPECT_GT(rig.out[0][S + 749], 0.0f);
  EXPECT_EQ(rig.out[0][S + 750], 0.0f);
  EXPECT_EQ(rig.out[2][S + 750], 2.0f);
}

TEST(Crossfade, WordsOfAnotherCrossfadeAndRepeatedReleasesAreIgnored) {
  CrossfadeRig rig(one, true);
  rig.start(kRetire);
  rig.renderTo(kSongEnd + kBuffer);
  const auto before = rig.renderer.readStatus();

  // A word of an earlier crossfade (another fire sample), and an armed one
  // while this crossfade did not begin armed.
  for (const int64_t word : {TransportRenderer::faderValue(kSongEnd - 4800, 0.9, false),
                             TransportRenderer::armedFaderValue(0.9)}) {
    rig.renderer.crossfadeFader.store(word);
    rig.renderTo(rig.offline.sampleTime() + kBuffer);
    const auto st = rig.renderer.readStatus();
    EXPECT_FALSE(st.crossfadeHeld);
    EXPECT_EQ(st.retireEndSample, before.retireEndSample);
    EXPECT_EQ(rig.renderer.retiring()->faderApplied, 0);
  }
  // A release while not held changes nothing, and is taken only once.
  const int64_t release = TransportRenderer::faderValue(kSongEnd, 0.5, true);
  rig.renderer.crossfadeFader.store(release);
  rig.renderTo(rig.offline.sampleTime() + kBuffer);
  EXPECT_EQ(rig.renderer.retiring()->faderApplied, release);
  EXPECT_FALSE(rig.renderer.retiring()->held);
  EXPECT_EQ(rig.renderer.readStatus().retireEndSample, before.retireEndSample);
}

TEST(Crossfade, ANewSeekCutsTheRunningCrossfade) {
  CrossfadeRig rig(one, true);
  rig.start(kRetire);
  rig.renderTo(kSongEnd + 4800);
  EXPECT_EQ(rig.renderer.readStatus().retiringProgram, rig.a->id);
  EXPECT_EQ(rig.renderer.readStatus().retiringSet, 0);
  EXPECT_EQ(rig.streamer.retireState.load(), 1);
  EXPECT_EQ(rig.renderer.retireConfigAck.load(), rig.configA->id());

  // Back to song A at once, without a crossfade.
  TransportCommand seek(Kind::seek);
  seek.stageID = rig.offer(2, *rig.a, *rig.configA, false);
  ASSERT_TRUE(rig.renderer.push(seek));
  rig.renderTo(kSongEnd + 9600);
  const auto st = rig.renderer.readStatus();
  EXPECT_EQ(st.crossfadesBegun, 1);
  EXPECT_EQ(st.crossfadesCut, 1);
  EXPECT_EQ(st.crossfadesEnded, 0);
  EXPECT_EQ(st.retiringProgram, -1);
  EXPECT_EQ(st.retiringSet, -1);
  EXPECT_EQ(rig.streamer.retireState.load(), 0);
  EXPECT_EQ(rig.renderer.retireConfigAck.load(), 0);
  EXPECT_GT(st.lastCrossfadeEndPosition, 0.0f);
  EXPECT_LT(st.lastCrossfadeEndPosition, 0.1f);
  // Song B is gone (song A's set has no second pair); song A plays whole.
  EXPECT_EQ(rig.out[2][kSongEnd + 9599], 0.0f);
  EXPECT_EQ(rig.out[0][kSongEnd + 9599], 2.0f);
}

TEST(Crossfade, OutgoingConfigurationIsKeptUntilTheCrossfadeEnds) {
  CrossfadeRig rig(one, true);
  rig.start(kRetire);
  rig.renderTo(kSongEnd + 4800);
  // A newer configuration while the outgoing program still reads song A's.
  rig.renderer.publish(std::make_shared<const TransportConfig>(test::configFields(3)));
  rig.renderTo(kSongEnd + 9600);
  rig.renderer.collect();
  EXPECT_EQ(rig.renderer.retainedConfigs(), 2u);
  rig.renderTo(kSongEnd + kRetire + 4800);
  rig.renderer.collect();
  EXPECT_EQ(rig.renderer.retainedConfigs(), 1u);
}

TEST(Crossfade, FaderWordsCarryPositionReleaseAndOwner) {
  struct Case {
    double position;
    int64_t low;
  };
  for (const Case c : {Case{-1.0, 0}, Case{0.0, 0}, Case{0.5, 32768}, Case{1.0, 65535},
                       Case{2.0, 65535}, Case{std::nan(""), 0}}) {
    SCOPED_TRACE(c.position);
    const int64_t w = TransportRenderer::faderValue(1000, c.position, true);
    EXPECT_EQ(w & 0xFFFF, c.low);
    EXPECT_EQ((w >> 16) & 1, 1);
    EXPECT_EQ(w >> 17, 1002);
    const int64_t armed = TransportRenderer::armedFaderValue(c.position);
    EXPECT_EQ(armed & 0xFFFF, c.low);
    EXPECT_EQ((armed >> 16) & 1, 0);
    EXPECT_EQ(armed >> 17, 1);
  }
}

// ---------------------------------------------------------------- tails

// Song A's first stem tells its own song frame; its second is silent, so the
// first is all that channels 1-2 carry of it.
float tagged(int64_t, size_t stem, int channel, int64_t frame) {
  return stem == 0 ? test::pulse(frame, channel) : 0.0f;
}

// Song A's mix: one track (the first stem) with the given effects and sends,
// and one FX channel with the given effects, returning on channels 5-6.
struct TailBox {
  std::vector<PluginInsert> trackInserts;
  std::vector<PluginInsert> fxInserts;
  bool send = false;
  int64_t tailCap = 0;
  std::shared_ptr<MixBox> box;

  BoxMaker maker() {
    return [this](int64_t programID) {
      Song song = Song::make(Uuid::random(), "A");
      FXChannel fx;
      fx.id = Uuid::random();
      fx.inserts = fxInserts;
      fx.output = OutputRouting::deviceChannels(4, 2);
      Track first = Track::make(Uuid::random(), "Vox", AudioFileRef::noFile());
      first.inserts = trackInserts;
      if (send) first.sends.push_back({fx.id, 0.0, false, true});
      song.tracks.push_back(TrackNode::track(std::move(first)));
      song.tracks.push_back(
          TrackNode::track(Track::make(Uuid::random(), "Keys", AudioFileRef::noFile())));
      song.fxChannels.push_back(std::move(fx));
      box = MixBox::build(7, song, programID, {2, 2}, kRate, tailCap, std::nullopt,
                          [](const PluginInsert& i) {
                            return std::make_shared<PluginUnit>(i.component, kRate, i.state);
                          });
      return box;
    };
  }
};

PluginInsert effect(const PluginComponent& component) {
  return {Uuid::random(), component, std::nullopt, false};
}

TEST(Crossfade, OutgoingFXRingOutAsATailForItsLengthThenTheBoxGoes) {
  constexpr int64_t kDelay = 2400;
  constexpr int64_t kTail = 9600;
  constexpr int64_t kEnd = kSongEnd + kRetire;
  TailBox mix;
  mix.fxInserts = {effect(PluginComponent::sampleDelay())};
  mix.send = true;
  mix.tailCap = kTail;
  CrossfadeRig rig(tagged, true, mix.maker());
  ASSERT_TRUE(mix.box);
  ASSERT_EQ(mix.box->tailFrames, kTail);  // the delay's 5 s, capped
  ASSERT_TRUE(mix.box->buses[0]->units[0]->setParameter(SampleDelay::delaySymbol, kDelay));
  rig.start(kRetire);

  rig.renderTo(kSongEnd + 4800);
  EXPECT_EQ(rig.renderer.retireMixAck.load(), mix.box->id);
  EXPECT_EQ(rig.renderer.tailAck.load(), 0);  // heard through the crossfade, not as a tail
  rig.renderTo(kEnd + kTail - kBuffer);
  EXPECT_EQ(rig.renderer.readStatus().crossfadesEnded, 1);
  EXPECT_EQ(rig.renderer.retireMixAck.load(), 0);
  EXPECT_EQ(rig.renderer.tailAck.load(), mix.box->id);
  rig.renderTo(kEnd + kTail);
  EXPECT_EQ(rig.renderer.tailAck.load(), 0);
  rig.renderTo(kEnd + kTail + 4800);

  // The FX channel carries song A's track exactly, delayed, while the box is
  // live, while it fades out and after: what it still held when the fade
  // ended comes out, then silence.
  const auto total = static_cast<int64_t>(rig.out[4].size());
  int64_t rang = 0;
  for (int64_t s = 0; s < total; ++s) {
    const auto k = static_cast<size_t>(s);
    const float wantL = s >= kDelay ? rig.out[0][k - kDelay] : 0.0f;
    const float wantR = s >= kDelay ? rig.out[1][k - kDelay] : 0.0f;
    ASSERT_EQ(rig.out[4][k], wantL) << s;
    ASSERT_EQ(rig.out[5][k], wantR) << s;
    if (s >= kEnd) {
      ASSERT_EQ(rig.out[0][k], 0.0f) << s;  // the outgoing track itself is done
      rang += rig.out[4][k] != 0.0f;
    }
  }
  // Up to the fade's last frame, which is silent.
  EXPECT_EQ(rang, kDelay - 1);
}

TEST(Crossfade, ACutCrossfadeLeavesItsEffectsRingingAtTheLevelTheFadeReached) {
  constexpr int64_t kDelay = 480;
  constexpr int64_t kTail = 4800;
  constexpr int64_t kCut = kSongEnd + 24000;  // a quarter of the way
  TailBox mix;
  mix.trackInserts = {effect(PluginComponent::sampleDelay())};
  mix.tailCap = kTail;
  CrossfadeRig rig(tagged, true, mix.maker());
  ASSERT_TRUE(mix.box->tracks[0]->units[0]->setParameter(SampleDelay::delaySymbol, kDelay));
  rig.start(kRetire);
  rig.renderTo(kCut);
  // Mid-fade the outgoing track is its delayed stem under the fade's gain.
  for (const int64_t s : {kSongEnd + 4800, kCut - 1}) {
    const double x = static_cast<double>(s - kSongEnd) / kRetire;
    EXPECT_NEAR(rig.out[0][static_cast<size_t>(s)],
                test::pulse(s - kDelay) * std::cos(x * std::numbers::pi / 2), 1e-5);
  }

  // A seek within song B cuts the crossfade.
  TransportCommand seek(Kind::seek);
  seek.stageID = rig.offer(2, *rig.b, *rig.configB, false);
  ASSERT_TRUE(rig.renderer.push(seek));
  rig.renderTo(kCut + kTail - kBuffer);
  auto st = rig.renderer.readStatus();
  EXPECT_EQ(st.crossfadesCut, 1);
  EXPECT_EQ(st.crossfadesEnded, 0);
  EXPECT_EQ(rig.renderer.tailAck.load(), mix.box->id);
  rig.renderTo(kCut + kTail + 4800);
  EXPECT_EQ(rig.renderer.tailAck.load(), 0);

  // The delay empties at the level of the fade at the cut, then silence.
  const auto level = static_cast<float>(std::cos(0.25 * std::numbers::pi / 2));
  for (int64_t s = kCut; s < kCut + kTail + 4800; ++s) {
    const auto k = static_cast<size_t>(s);
    const float want = s < kCut + kDelay ? test::pulse(s - kDelay) * level : 0.0f;
    ASSERT_FLOAT_EQ(rig.out[0][k], want) << s;
    ASSERT_FLOAT_EQ(rig.out[1][k], -want) << s;
  }
}

TEST(Crossfade, AnEffectThatHoldsMoreThanTheTailIsCutAtItsEnd) {
  // Half a second of delay under a shorter tail: the box goes while
  // the delay still holds sound.
  constexpr int64_t kDelay = 24000;
  constexpr int64_t kTail = 12800;  // whole callbacks: a tail ends with one
  constexpr int64_t kEnd = kSongEnd + kRetire;
  TailBox mix;
  mix.fxInserts = {effect(PluginComponent::sampleDelay())};
  mix.send = true;
  mix.tailCap = kTail;
  CrossfadeRig rig(tagged, true, mix.maker());
  ASSERT_TRUE(mix.box->buses[0]->units[0]->setParameter(SampleDelay::delaySymbol, kDelay));
  rig.start(kRetire);
  rig.renderTo(kEnd + kTail + 4800);
  EXPECT_EQ(rig.renderer.tailAck.load(), 0);
  for (int64_t s = kEnd; s < kEnd + kTail + 4800; ++s) {
    const auto k = static_cast<size_t>(s);
    const float want = s < kEnd + kTail ? rig.out[0][k - kDelay] : 0.0f;
    ASSERT_EQ(rig.out[4][k], want) << s;
  }
  EXPECT_NE(rig.out[4][static_cast<size_t>(kEnd + kTail - 1)], 0.0f);
}

TEST(Crossfade, APackagedEchoOnTheOutgoingFXRingsUntilTheTailEnds) {
  const auto echo = lv2::plugin("http://drobilla.net/plugins/mda/Delay");
  ASSERT_TRUE(echo);
  constexpr int64_t kTail = 24000;
  constexpr int64_t kEnd = kSongEnd + kRetire;
  TailBox mix;
  mix.fxInserts = {effect(PluginCatalog::component(*echo))};
  mix.send = true;
  mix.tailCap = kTail;
  // Both channels alike: this echo feeds its delay from their sum.
  CrossfadeRig rig([](int64_t, size_t stem, int,
                      int64_t frame) { return stem == 0 ? test::pulse(frame) : 0.0f; },
                   true, mix.maker());
  rig.start(kRetire);
  rig.renderTo(kEnd + kTail + 4800);
  EXPECT_EQ(rig.renderer.readStatus().crossfadesEnded, 1);
  EXPECT_EQ(rig.renderer.tailAck.load(), 0);
  double ringing = 0.0, after = 0.0;
  for (int64_t s = kEnd + kTail - 4800; s < kEnd + kTail; ++s)
    ringing += std::fabs(rig.out[4][static_cast<size_t>(s)]);
  for (int64_t s = kEnd + kTail; s < kEnd + kTail + 4800; ++s)
    after += std::fabs(rig.out[4][static_cast<size_t>(s)]);
  EXPECT_GT(ringing, 1e-3);  // the echoes still sound at the end of the tail
  EXPECT_EQ(after, 0.0);     // and stop with it
  EXPECT_EQ(mix.box->buses[0]->units[0]->renderErrors.load(), 0);
}

}  // namespace
}  // namespace tavrin
