#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinCore/sync/LTCDecoder.h"
#include "TavrinCore/sync/LTCFrame.h"
#include "TavrinCore/sync/LTCSynth.h"
#include "TavrinCore/timebase/TimeMath.h"
#include "support/RealtimeGuard.h"

namespace tavrin {
namespace {

constexpr auto fps24 = TimecodeRate::fps24;
constexpr auto fps25 = TimecodeRate::fps25;
constexpr auto df = TimecodeRate::fps2997DF;
constexpr auto ndf = TimecodeRate::fps2997NDF;
constexpr auto fps30 = TimecodeRate::fps30;

std::vector<float> synth(const TimecodeDomain& domain, double rate, int64_t from, int64_t count,
                         float amplitude = 0.5f, double offsetSeconds = 0) {
  LTCSynth s;
  s.configure(domain, rate, offsetSeconds);
  std::vector<float> out(static_cast<size_t>(count));
  s.render(from, count, amplitude, out.data());
  return out;
}

TEST(LTCFrame, BitsOfAFrame) {
  const Timecode zero30{0, 0, 0, 0, fps30};
  EXPECT_EQ(LTCFrame::frameWord(zero30), (LTCFrame::Word{uint64_t{1} << 27, 0xBFFC}));
  EXPECT_EQ(LTCFrame::frameWord({0, 0, 0, 0, fps25}), (LTCFrame::Word{uint64_t{1} << 59, 0xBFFC}));
  EXPECT_TRUE(LTCFrame::frameWord({0, 0, 0, 2, df}).lo & (1u << 10));
  EXPECT_FALSE(LTCFrame::frameWord({0, 0, 0, 2, ndf}).lo & (1u << 10));

  // Every frame holds an even number of zeros, and the bits read back.
  for (auto rate : kAllTimecodeRates) {
    for (int64_t n = 0; n < 24 * 3600 * nominalFrames(rate); n += 997) {
      const Timecode t = Timecode::fromFrameCount(n, rate);
      const auto bits = LTCFrame::frameBits(t);
      int zeros = 0;
      for (bool b : bits) zeros += b ? 0 : 1;
      ASSERT_EQ(zeros % 2, 0) << t.formatted();
      ASSERT_EQ(LTCFrame::timecode(bits, rate), t);
    }
  }
  const auto bits = LTCFrame::frameBits({1, 2, 3, 4, fps25});
  std::vector<bool> short79(bits.begin(), bits.end() - 1);
  std::vector<bool> long81(bits.begin(), bits.end());
  long81.push_back(false);
  std::vector<bool> bit78(bits.begin(), bits.end());
  bit78[78] = true;
  for (const auto* list : {&short79, &long81, &bit78}) {
    bool raw[81] = {};
    for (size_t i = 0; i < list->size(); ++i) raw[i] = (*list)[i];
    EXPECT_FALSE(LTCFrame::timecode({raw, list->size()}, fps25));
  }

  // Frame starts at 29.97: 1,602, 1,601, 1,602, 1,601, 1,602 samples.
  std::vector<int64_t> lengths;
  for (int k = 0; k < 10; ++k)
    lengths.push_back(LTCFrame::sample(k + 1, 0, false, df, 48000) -
                      LTCFrame::sample(k, 0, false, df, 48000));
  EXPECT_EQ(lengths,
            (std::vector<int64_t>{1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602}));
  EXPECT_EQ(LTCFrame::sample(5, 0, false, df, 48000), 8008);
  EXPECT_EQ(LTCFrame::sample(-1, 0, false, fps25, 48000), -1920);
  EXPECT_EQ(LTCFrame::sample(0, 3, true, fps25, 48000), 84);
}

TEST(LTCSynth, EdgesAndContinuation) {
  const TimecodeDomain ten{fps25, Timecode{10, 0, 0, 0, fps25}.frameCount()};
  const auto wave = synth(ten, 48000, 0, 1920 * 4);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const size_t start = static_cast<size_t>(1920 * k);
    if (k > 0) {
      EXPECT_EQ(wave[start - 1], -0.5f);
    }
    EXPECT_EQ(wave[start], 0.5f);
    // Every cell starts with a change.
    for (size_t cell = 1; cell < 80; ++cell) {
      EXPECT_NE(wave[start + 24 * cell - 1], wave[start + 24 * cell]) << cell;
    }
  }

  // One call, many small calls and a reposition give the same samples.
  const TimecodeDomain dropDomain{df, 17982 - 100};
  const auto whole = synth(dropDomain, 48000, 1000, 10000);
  LTCSynth pieces;
  pieces.configure(dropDomain, 48000, 0);
  std::vector<float> chunked(10000);
  int64_t at = 0;
  for (int64_t size : {1, 7, 512}) {
    for (int i = 0; i < 6 && at < 10000; ++i) {
      const int64_t n = std::min<int64_t>(size, 10000 - at);
      pieces.render(1000 + at, n, 0.5f, chunked.data() + at);
      at += n;
    }
  }
  pieces.configure(dropDomain, 48000, 0);  // unchanged: keeps going
  pieces.render(1000 + at, 10000 - at, 0.5f, chunked.data() + at);
  EXPECT_EQ(chunked, whole);
  LTCSynth jumped;
  jumped.configure(dropDomain, 48000, 0);
  std::vector<float> tail(5000);
  jumped.render(-30000, 100, 0.5f, tail.data());
  jumped.render(6000, 5000, 0.5f, tail.data());
  EXPECT_EQ(tail, std::vector<float>(whole.begin() + 5000, whole.end()));

  // An offset moves every edge earlier by its samples.
  const auto ahead = synth(ten, 48000, 0, 4000, 0.5f, 0.001);
  EXPECT_EQ(std::vector<float>(ahead.begin(), ahead.begin() + 3000), synth(ten, 48000, 48, 3000));

  // Before an origin at zero every frame carries 00:00:00:00.
  LTCDecoder decoder;
  decoder.configure(fps25, 48000);
  const auto early = synth({fps25, 0}, 48000, -1920 * 6, 1920 * 5);
  decoder.feed(early.data(), static_cast<int64_t>(early.size()), 0);
  ASSERT_GT(decoder.outputCount(), 0);
  for (int i = 0; i < decoder.outputCount(); ++i)
    EXPECT_EQ(decoder.output()[size_t(i)].frameCount, 0);
}

// The signal as the bit machine defines it: one edge at a time, each edge
// time worked out on its own from the frame index. Slow and plain, so the
// synthesiser's faster ways of finding its edges are held to it.
std::vector<float> machine(const TimecodeDomain& domain, double rate, int64_t offsetFrames,
                           int64_t from, int64_t count, float amplitude) {
  const double fps = framesPerSecond(domain.rate);
  int64_t k =
      static_cast<int64_t>(std::floor(static_cast<double>(from + offsetFrames) / rate * fps)) - 1;
  int bit = 0;
  bool half = false;
  float level = -1.0f;
  auto word = LTCFrame::frameWord(
      Timecode::fromFrameCount(std::max<int64_t>(domain.originFrames + k, 0), domain.rate));
  const auto edge = [&] {
    return LTCFrame::sample(k, bit, half, domain.rate, rate) - offsetFrames;
  };
  const auto step = [&] {
    level = -level;
    const bool one = bit < 64 ? (word.lo >> bit) & 1 : (word.hi >> (bit - 64)) & 1;
    if (half || !one) {
      half = false;
      ++bit;
    } else {
      half = true;
    }
    if (bit == 80) {
      bit = 0;
      ++k;
      word = LTCFrame::frameWord(
          Timecode::fromFrameCount(std::max<int64_t>(domain.originFrames + k, 0), domain.rate));
    }
  };
  std::vector<float> out(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    while (edge() <= from + i) step();
    out[static_cast<size_t>(i)] = amplitude * level;
  }
  return out;
}

TEST(LTCSynth, EqualsTheBitMachineEverywhere) {
  // Whole and fractional rates, rates whose frames repeat over many frames
  // (29.97 at 44.1 kHz: 100) or too many to tabulate (22,050 Hz), spans
  // before the origin, across sample 0 and days in, in blocks of every size.
  const double rates[] = {44100, 48000, 96000, 22050, 8000, 47999.5};
  const double offsets[] = {0, 0.0123, -0.5};
  const int64_t hour = 48000 * 3600;
  const int64_t starts[] = {-30000, -7, 1000, 30 * hour + 17};
  const int64_t blocks[] = {1, 7, 33, 512, 4096};
  size_t block = 0;
  for (auto rate : kAllTimecodeRates) {
    for (double sampleRate : rates) {
      for (double offset : offsets) {
        for (int64_t start : starts) {
          SCOPED_TRACE(testing::Message() << label(rate) << " " << sampleRate << " Hz, offset "
                                          << offset << ", from " << start);
          const TimecodeDomain domain{rate, 1234};
          const int64_t count = 9000;
          const auto expected = machine(
              domain, sampleRate, timemath::roundedInt64(sampleRate * offset), start, count, 0.75f);
          LTCSynth s;
          s.configure(domain, sampleRate, offset);
          std::vector<float> got(static_cast<size_t>(count));
          for (int64_t at = 0; at < count;) {
            const int64_t n = std::min(blocks[block++ % std::size(blocks)], count - at);
            s.render(start + at, n, 0.75f, got.data() + at);
            at += n;
          }
          ASSERT_EQ(got, expected);
        }
      }
    }
  }
}

TEST(LTCSynth, RendersInsideTheRealtimeGuard) {
  LTCSynth s;
  s.configure(TimecodeDomain::defaultDomain(), 48000, 0.25);
  std::vector<float> block(32);
  LTCDecoder decoder;
  decoder.configure(fps30, 48000);
  {
    RealtimeScope scope;
    for (int64_t at = 0; at < 48000; at += 32) {
      s.render(at, 32, 1.0f, block.data());
      decoder.feed(block.data(), 32, at);
      decoder.clearOutput();
    }
  }
  EXPECT_GT(decoder.framesDecoded(), 25);
}

struct Decoded {
  LTCDecoder decoder;
  std::vector<LTCDecoder::Frame> frames;

  Decoded(TimecodeRate rate, double sampleRate) { decoder.configure(rate, sampleRate); }
  void feed(const std::vector<float>& wave, int64_t startIndex, int64_t block = 512) {
    for (int64_t at = 0; at < static_cast<int64_t>(wave.size()); at += block) {
      const int64_t n = std::min<int64_t>(block, static_cast<int64_t>(wave.size()) - at);
      decoder.feed(wave.data() + at, n, startIndex + at);
      for (int i = 0; i < decoder.outputCount(); ++i) frames.push_back(decoder.output()[size_t(i)]);
      decoder.clearOutput();
    }
  }
};

TEST(LTCDecoder, ReadsTheSynthesiserExactly) {
  const TimecodeDomain domain{fps25, 90000};
  const auto wave = synth(domain, 48000, 0, 1920 * 30);
  for (float sign : {1.0f, -1.0f}) {
    SCOPED_TRACE(sign);
    std::vector<float> signal = wave;
    for (float& x : signal) x *= sign;
    Decoded d(fps25, 48000);
    d.feed(signal, 5000);
    ASSERT_GE(d.frames.size(), 28u);
    // The first edge starts tracking, so frame 0 is read already.
    for (size_t i = 0; i < d.frames.size(); ++i) {
      const auto& f = d.frames[i];
      const int64_t k = f.frameCount - 90000;
      EXPECT_EQ(f.timecode, Timecode::fromFrameCount(90000 + k, fps25));
      EXPECT_EQ(f.startSample, 5000 + 1920.0 * static_cast<double>(k));
      EXPECT_EQ(f.endSample, 5000 + 1920.0 * static_cast<double>(k + 1));
      EXPECT_EQ(f.samplesPerFrame(), 1920);
      EXPECT_FALSE(f.dropFrame);
    }
    EXPECT_EQ(d.decoder.glitches(), 0);
    EXPECT_EQ(d.decoder.syncErrors(), 0);
    EXPECT_DOUBLE_EQ(d.decoder.bitPeriod(), 24);
    EXPECT_EQ(d.decoder.detectedRate(), fps25);
    EXPECT_FLOAT_EQ(d.decoder.inputPeak(), 0.5f);
  }
}

TEST(LTCDecoder, FaultsOnlyMoveCounters) {
  const TimecodeDomain domain{fps25, 90000};
  const auto wave = synth(domain, 48000, 0, 1920 * 20);

  // Nothing at all for an empty block.
  Decoded empty(fps25, 48000);
  empty.decoder.feed(wave.data(), 0, 0);
  EXPECT_EQ(empty.decoder.lastSampleIndex(), -1);
  EXPECT_EQ(empty.decoder.inputPeak(), 0.0f);

  // Twenty frames in one block: sixteen kept, all counted.
  Decoded many(fps25, 48000);
  const auto more = synth(domain, 48000, 0, 1920 * 22);
  many.decoder.feed(more.data(), static_cast<int64_t>(more.size()), 0);
  EXPECT_EQ(many.decoder.outputCount(), 16);
  EXPECT_EQ(many.decoder.framesDecoded(), 21);
  EXPECT_EQ(many.decoder.lastFrameEndSample(), 1920.0 * 21);

  // A jump in the indices loses sync until 80 more bits.
  Decoded jump(fps25, 48000);
  jump.feed(std::vector<float>(wave.begin(), wave.begin() + 1920 * 5 + 700), 0);
  const size_t before = jump.frames.size();
  jump.feed(std::vector<float>(wave.begin() + 1920 * 5 + 700, wave.end()), 1920 * 5 + 700 + 10);
  ASSERT_GT(jump.frames.size(), before);
  // Frame 5's sync word only realigns; frame 6 completes 80 bits later.
  EXPECT_EQ(jump.frames[before].frameCount, 90000 + 6);

  // A spike two samples after an edge: two glitches, nothing lost.
  std::vector<float> spiky = wave;
  spiky[1920 * 3 + 2] = -spiky[1920 * 3 + 2];
  Decoded spike(fps25, 48000);
  spike.feed(spiky, 0);
  EXPECT_EQ(spike.decoder.glitches(), 2);
  EXPECT_EQ(spike.frames.size(), 19u);

  // Silence inside a frame loses that frame only; not-a-number is silence.
  for (float hole :
       {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(hole);
    std::vector<float> gap = wave;
    std::fill(gap.begin() + 1920 * 8 + 100, gap.begin() + 1920 * 8 + 200, hole);
    Decoded silent(fps25, 48000);
    silent.feed(gap, 0);
    std::vector<int64_t> counts;
    for (const auto& f : silent.frames) counts.push_back(f.frameCount - 90000);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 8), 0);
    EXPECT_EQ(counts.back(), 18);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 10), 1);
  }

  // Labels that do not exist at the rate are sync errors.
  Decoded drop(df, 48000);
  drop.feed(synth({df, 1800 - 3}, 48000, 0, 1602 * 8), 0);
  for (const auto& f : drop.frames) EXPECT_TRUE(f.dropFrame);
  Decoded wrongRate(fps25, 48000);
  wrongRate.feed(synth({fps30, 20}, 48000, 0, 1600 * 60), 0);
  EXPECT_GT(wrongRate.decoder.syncErrors(), 0);
  EXPECT_EQ(wrongRate.decoder.detectedRate(), fps30);
  for (const auto& f : wrongRate.frames) EXPECT_LT(f.timecode.frames, 25);

  // Too quiet to leave the unknown level.
  std::vector<float> quiet = wave;
  for (float& x : quiet) x *= 0.0001f;
  Decoded hush(fps25, 48000);
  hush.feed(quiet, 0);
  EXPECT_EQ(hush.decoder.transitions(), 0);
}

TEST(LTCDecoder, DetectsTheRate) {
  struct Case {
    TimecodeRate sent, expected;
    TimecodeRate configured;
  };
  const Case cases[] = {{fps24, fps24, fps24},
                        {fps25, fps25, fps25},
                        {df, df, ndf},
                        {ndf, ndf, ndf},
                        {fps30, fps30, fps30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(label(c.sent));
    Decoded d(c.configured, 48000);
    const auto wave = synth({c.sent, 1000}, 48000, 0, 48000 / 2);
    // Six frames read (frame 6 ends on the first sample not fed): not enough yet.
    const auto seven = static_cast<ptrdiff_t>(LTCFrame::sample(7, 0, false, c.sent, 48000));
    d.feed(std::vector<float>(wave.begin(), wave.begin() + seven), 0);
    EXPECT_EQ(d.frames.size(), 6u);
    EXPECT_EQ(d.decoder.detectedRate(), std::nullopt);
    d.feed(std::vector<float>(wave.begin() + seven, wave.end()), seven);
    EXPECT_EQ(d.decoder.detectedRate(), c.expected);
  }
  // A signal 1 % off every rate.
  Decoded off(fps25, 48000 * 1.01);
  off.feed(synth({fps25, 1000}, 48000, 0, 48000), 0);
  EXPECT_GT(off.frames.size(), 8u);
  EXPECT_EQ(off.decoder.detectedRate(), std::nullopt);
}

}  // namespace
}  // namespace tavrin
