#include "TavrinStretch/Stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "stretch/ClickTrack.h"
#include "support/RealtimeGuard.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {
using namespace tavrin::test;

TvWarpInfo info(TvWarp* warp) {
  TvWarpInfo i{};
  tv_warp_info(warp, &i);
  return i;
}

struct WarpDeleter {
  void operator()(TvWarp* w) const { tv_warp_destroy(w); }
};
using WarpPtr = std::unique_ptr<TvWarp, WarpDeleter>;

TEST(StretchTest, BlocksIntervalsAndLatenciesFollowTheRate) {
  struct Case {
    const char* name;
    double rate;
    bool live;
    int32_t block, interval;
  };
  const Case cases[] = {
      {"offline 48k", 48000, false, 5760, 1440},   {"live 48k", 48000, true, 4800, 1920},
      {"offline 44.1k", 44100, false, 5292, 1323}, {"live 44.1k", 44100, true, 4410, 1764},
      {"live 192k", 192000, true, 19200, 7680},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WarpPtr warp(c.live ? tv_warp_create_live(2, 22339, c.rate, 0)
                        : tv_warp_create(2, 22339, c.rate, 0));
    ASSERT_TRUE(warp);
    const auto i = info(warp.get());
    EXPECT_EQ(i.blockSamples, c.block);
    EXPECT_EQ(i.intervalSamples, c.interval);
    EXPECT_EQ(tv_warp_seek_length(warp.get(), 0), i.inputLatency);
    EXPECT_EQ(tv_warp_seek_length(warp.get(), 1) - tv_warp_seek_length(warp.get(), 0),
              i.outputLatency);
    EXPECT_EQ(tv_warp_seek_length(warp.get(), 1.25),
              static_cast<int32_t>(std::fma(1.25f, static_cast<float>(i.outputLatency),
                                            static_cast<float>(i.inputLatency))));
  }
  // Split computation costs one more interval of output latency.
  WarpPtr offline(tv_warp_create(2, 0, 48000, 0));
  WarpPtr live(tv_warp_create_live(2, 0, 48000, 0));
  EXPECT_EQ(info(live.get()).outputLatency - info(offline.get()).outputLatency,
            info(live.get()).intervalSamples);
  EXPECT_EQ(tv_warp_create(3, 0, 48000, 0), nullptr);
  tv_warp_destroy(nullptr);
}

TEST(StretchTest, TranspositionFactorAndTonalityLimit) {
  struct Case {
    double semitones;
    float factor;
  };
  const Case cases[] = {{0, 1.0f}, {12, 2.0f}, {-12, 0.5f}, {NAN, 1.0f}};
  WarpPtr warp(tv_warp_create_live(2, 22339, 48000, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.semitones);
    tv_warp_set_semitones(warp.get(), 48000, c.semitones);
    EXPECT_EQ(info(warp.get()).frequencyMultiplier, c.factor);
    EXPECT_FLOAT_EQ(info(warp.get()).tonalityLimit, 8000.0f / 48000.0f);
    EXPECT_EQ(info(warp.get()).formantPreserved, 1);
  }
}

// Streams a click track through a stretcher the way the live stretch does
// without ramps: prime at `start`, then blocks whose input is counted from the
// priming, so rounding never accumulates.
struct Streamed {
  std::vector<float> output;
  int64_t underruns = 0;
};

Streamed stream(TvWarp* warp, const std::vector<float>& source, int64_t start, double ratio,
                int blockFrames, int64_t outputFrames, bool realtime) {
  auto at = [&](int64_t frame) {
    static const float zero[1 << 16] = {};
    return frame >= 0 && frame < static_cast<int64_t>(source.size())
               ? source.data() + frame
               : zero;  // callers keep every span inside or wholly outside
  };
  Streamed result;
  result.output.assign(static_cast<size_t>(outputFrames), 0.0f);
  const int32_t length = tv_warp_seek_length(warp, ratio);
  const float* primeIn[1] = {at(start)};
  tv_warp_start(warp, primeIn, length);
  const int64_t base = start + length;
  int64_t nextInput = base;
  int64_t done = 0;
  while (done < outputFrames) {
    const int n = static_cast<int>(std::min<int64_t>(blockFrames, outputFrames - done));
    const int64_t target = base + std::llround(ratio * static_cast<double>(done + n));
    const float* in[1] = {at(nextInput)};
    float* out[1] = {result.output.data() + done};
    if (realtime) {
      RealtimeScope scope;
      tv_warp_process(warp, in, static_cast<int32_t>(target - nextInput), out, n);
    } else {
      tv_warp_process(warp, in, static_cast<int32_t>(target - nextInput), out, n);
    }
    nextInput = target;
    done += n;
  }
  result.underruns = info(warp).underrunFrames;
  return result;
}

TEST(StretchTest, OutputSeekLinesClicksUpWithTheRatio) {
  struct Case {
    const char* name;
    double rate;
    double ratio;
    double semitones;
    int block;
  };
  // Block sizes from the smallest the stem reader uses to the largest a read
  // may ask for at that rate. Transposition by a few semitones moves onsets
  // earlier by up to a millisecond or so (the library's resampler), so the
  // timing cases are pure stretches plus one small transposition.
  const Case cases[] = {
      {"48k unity", 48000, 1.0, 0, 512},    {"48k faster", 48000, 1.25, 0, 512},
      {"48k slower", 48000, 0.75, 0, 64},   {"48k plus one semitone", 48000, 1.05, 1, 512},
      {"44.1k", 44100, 1.1, 0, 1024},       {"96k", 96000, 1.1, 0, 2048},
      {"44.1k slower", 44100, 0.9, 0, 512}, {"192k", 192000, 1.2, 0, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto spacing = static_cast<int64_t>(c.rate * 0.5);
    const int64_t first = spacing / 3;
    const std::vector<float> clicks =
        clickTrack(static_cast<int64_t>(c.rate * 12), first, spacing, c.rate);
    WarpPtr warp(tv_warp_create_live(1, 22339, c.rate, c.semitones));
    const int64_t start = static_cast<int64_t>(c.rate * 1.3);
    const auto outFrames = static_cast<int64_t>(c.rate * 6);
    const Streamed s = stream(warp.get(), clicks, start, c.ratio, c.block, outFrames, true);
    EXPECT_EQ(s.underruns, 0);
    writeWav(test::outputFolder() / (std::string("stretch-clicks-") + c.name + ".wav"), s.output, 1,
             c.rate);
    const auto found = onsets(s.output.data(), outFrames, 0.1f, spacing / 4);
    // Every source click from the start on, placed by the ratio; the same
    // 1.33 ms (64 frames at 48 kHz) at every rate.
    std::vector<double> expected;
    for (int64_t onset = first; onset < static_cast<int64_t>(clicks.size()); onset += spacing) {
      const double at = static_cast<double>(onset - start) / c.ratio;
      if (at >= 0 && at < static_cast<double>(outFrames) - 2000) expected.push_back(at);
    }
    ASSERT_GE(found.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_NEAR(static_cast<double>(found[i]), expected[i], 64 * c.rate / 48000) << "click " << i;
  }
}

TEST(StretchTest, EachCallConsumesAndProducesExactlyWhatItIsGiven) {
  // Uneven blocks at a ratio that rounds differently every call: the output
  // is exactly as long as asked, and the sine that goes in comes out whole
  // (no gap or repeat at block edges, which would show as a jump).
  const double rate = 48000;
  std::vector<float> sine(static_cast<size_t>(rate * 8));
  for (size_t i = 0; i < sine.size(); ++i)
    sine[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 220 * static_cast<double>(i) / rate));
  WarpPtr warp(tv_warp_create_live(1, 22339, rate, 0));
  const double ratio = 1.0 / 0.93;
  const int32_t length = tv_warp_seek_length(warp.get(), ratio);
  const float* prime[1] = {sine.data()};
  tv_warp_start(warp.get(), prime, length);
  std::vector<float> out(static_cast<size_t>(rate * 5), 7.0f);
  int64_t nextInput = length;
  int64_t done = 0;
  const int blocks[] = {1, 64, 511, 4096, 100, 2049, 333};
  for (int k = 0; done < static_cast<int64_t>(out.size()) - 5000; ++k) {
    const int n = blocks[k % 7];
    const int64_t target = length + std::llround(ratio * static_cast<double>(done + n));
    const float* in[1] = {sine.data() + nextInput};
    float* o[1] = {out.data() + done};
    {
      RealtimeScope scope;
      tv_warp_process(warp.get(), in, static_cast<int32_t>(target - nextInput), o, n);
    }
    EXPECT_NE(out[static_cast<size_t>(done + n - 1)], 7.0f);
    EXPECT_EQ(out[static_cast<size_t>(done + n)], 7.0f);
    nextInput = target;
    done += n;
  }
  EXPECT_EQ(info(warp.get()).underrunFrames, 0);
  // After the first 100 ms the stretched sine is steady: no sample-to-sample
  // step beyond what a 220 Hz sine of this level can make, with headroom.
  float worst = 0;
  for (int64_t i = 4800; i < done; ++i)
    worst =
        std::max(worst, std::fabs(out[static_cast<size_t>(i)] - out[static_cast<size_t>(i - 1)]));
  EXPECT_LT(worst, 0.5f * 2 * M_PI * 220 / rate * 1.5);
  writeWav(test::outputFolder() / "stretch-sine-uneven-blocks.wav",
           std::vector<float>(out.begin(), out.begin() + done), 1, rate);
}

TEST(StretchTest, ASecondSeekPrimesAgainAtTheNewPlace) {
  const double rate = 48000;
  const int64_t spacing = 24000;
  const auto clicks = clickTrack(static_cast<int64_t>(rate * 20), 1000, spacing, rate);
  WarpPtr warp(tv_warp_create_live(1, 22339, rate, 0));
  stream(warp.get(), clicks, 0, 1.0, 512, 48000, false);
  // Jump to 10.3 s: clicks at 1000 + k·24000 land at (onset − start) / ratio.
  const int64_t start = 494400;
  const auto s = stream(warp.get(), clicks, start, 1.1, 512, 96000, true);
  const auto found = onsets(s.output.data(), 96000, 0.1f, 6000);
  ASSERT_GE(found.size(), 3u);
  const int64_t firstClick = ((start - 1000) / spacing + 1) * spacing + 1000;
  EXPECT_NEAR(static_cast<double>(found[0]), (firstClick - start) / 1.1, 64);
  EXPECT_EQ(s.underruns, 0);
}

TEST(StretchTest, StreamingStaysOffTheHeapAndRetuningAllocatesOnlyInTheLibrary) {
  const double rate = 48000;
  std::vector<float> silence(40000, 0.0f);
  const float* in[2] = {silence.data(), silence.data()};
  std::vector<float> l(4096), r(4096);
  float* out[2] = {l.data(), r.data()};
  WarpPtr warp(tv_warp_create_live(2, 22339, rate, 1));
  const int32_t length = tv_warp_seek_length(warp.get(), 1.0);
  {
    RealtimeScope scope;
    tv_warp_process(warp.get(), in, 512, out, 512);
    tv_warp_process(warp.get(), in, 600, out, 512);
    tv_warp_process(warp.get(), in, 8000, out, 4096);
    tv_warp_process(warp.get(), in, 0, out, 64);
    tv_warp_flush(warp.get(), out, 4096, 1.0);
  }
  // Rubber Band's own resampler makes its filter for a new transposition
  // (and again after a reset) with one small allocation and frees the old
  // one. That happens on the stem reader thread at a seek or a key step,
  // never on the render thread; everything else above stays off the heap.
  for (int step = 0; step < 2; ++step) {
    {
      RealtimeScope scope;
      if (step == 0) tv_warp_start(warp.get(), in, length);
      if (step == 1) tv_warp_set_semitones(warp.get(), rate, -3);
      tv_warp_process(warp.get(), in, 512, out, 512);
    }
    // Allocation is claimed; every other kind must stay at zero.
    const auto seen = test::takeRealtimeViolations();
    EXPECT_LE(seen.allocations, 8) << test::describe(seen);
    EXPECT_EQ(seen.blocking(), 0) << test::describe(seen);
  }
}

}  // namespace
}  // namespace tavrin
