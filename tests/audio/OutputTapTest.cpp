#include "TavrinCore/audio/OutputTap.h"

#include <gtest/gtest.h>

#include <vector>

#include "TavrinCore/realtime/RealtimeScope.h"

namespace tavrin {

namespace {

struct Seen {
  int64_t time;
  int64_t frames;
  int64_t channels;
  std::vector<float> channel0;
  std::vector<float> last;
};

}  // namespace

TEST(OutputTap, CarriesRenderBlocksToTheListenerInBuffersOfUpTo512Frames) {
  std::vector<Seen> seen;
  OutputTap tap([&](const TapBuffer& b, const TapTime& t) {
    EXPECT_TRUE(t.sampleTimeValid);
    EXPECT_EQ(t.sampleRate, 48000.0);
    seen.push_back({t.sampleTime, b.frames, b.channelCount,
                    std::vector<float>(b.channels[0], b.channels[0] + b.frames),
                    std::vector<float>(b.channels[b.channelCount - 1],
                                       b.channels[b.channelCount - 1] + b.frames)});
  });

  std::vector<float> left(96), right(96);
  const float* channels[] = {left.data(), right.data()};
  int64_t time = 0;
  for (int block = 0; block < 12; ++block) {
    for (int k = 0; k < 96; ++k) {
      left[k] = static_cast<float>(time + k);
      right[k] = -static_cast<float>(time + k);
    }
    RealtimeScope scope;
    tap.write(channels, 2, 96, time, 48000.0);
    time += 96;
  }
  tap.drain();

  ASSERT_EQ(seen.size(), 3u);  // 1,152 frames: 512 + 512 + 128
  int64_t expect = 0;
  for (const auto& s : seen) {
    EXPECT_EQ(s.time, expect);
    EXPECT_EQ(s.channels, 2);
    for (int64_t k = 0; k < s.frames; ++k) {
      ASSERT_EQ(s.channel0[k], static_cast<float>(s.time + k));
      ASSERT_EQ(s.last[k], -static_cast<float>(s.time + k));
    }
    expect += s.frames;
  }
  EXPECT_EQ(expect, 1152);
  EXPECT_EQ(tap.framesDropped(), 0);
}

TEST(OutputTap, AFullRingDropsAndTheListenerSeesTheGap) {
  std::vector<int64_t> times;
  PeakMeter meter;
  OutputTap tap(
      [&](const TapBuffer& b, const TapTime& t) {
        times.push_back(t.sampleTime);
        meter.process(b, t);
      },
      2);
  std::vector<float> mono(512, 0.0f);
  const float* channels[] = {mono.data()};
  {
    RealtimeScope scope;
    for (int block = 0; block < 4; ++block) tap.write(channels, 1, 512, block * 512, 48000.0);
  }
  EXPECT_EQ(tap.framesDropped(), 2 * 512);  // two blocks fit
  tap.drain();
  mono[0] = 0.5f;
  {
    RealtimeScope scope;
    tap.write(channels, 1, 512, 4 * 512, 48000.0);
  }
  meter.arm(0);
  tap.drain();
  EXPECT_EQ(times, (std::vector<int64_t>{0, 512, 2048}));
  EXPECT_EQ(meter.firstAudioSample(), 2048);
}

TEST(OutputTap, TheTapThreadFeedsThePeakMeter) {
  PeakMeter meter;
  OutputTap tap([&](const TapBuffer& b, const TapTime& t) { meter.process(b, t); });
  meter.arm(300);
  tap.start();
  std::vector<float> mono(256, 0.0f);
  mono[100] = 1.0f;
  const float* channels[] = {mono.data()};
  {
    RealtimeScope scope;
    tap.write(channels, 1, 256, 256, 48000.0);
  }
  tap.stop();  // hands on everything queued before it returns
  EXPECT_EQ(meter.firstAudioSample(), 356);
}

}  // namespace tavrin
