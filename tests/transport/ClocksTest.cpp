#include <gtest/gtest.h>

#include "TavrinCore/transport/HostTimeAnchor.h"
#include "TavrinCore/transport/TransportClock.h"
#include "support/RealtimeGuard.h"

namespace tavrin {
namespace {

TEST(TransportClock, MapsSamplesToSongTimeAndTimecode) {
  TransportClock clock;
  clock.sampleRate = 48000.0;
  clock.isPlaying = true;
  clock.timecode = TimecodeDomain{TimecodeRate::fps2997NDF, 107892};
  // Origin + 30 frames at 29.97 fps is 1.001 s: sample 48,048.
  EXPECT_EQ(clock.sampleTime(clock.timecode.originFrames + 30, 0), 48048);
  EXPECT_EQ(clock.seconds(-100), 0.0);            // no negative elapsed time
  EXPECT_EQ(clock.sampleTimeAtTick(960), 24000);  // a beat at 120 BPM
  EXPECT_EQ(clock.tick(24000), 960);
  EXPECT_EQ(clock.musicalPosition(96000).bar, 2);

  clock.isPlaying = false;
  clock.anchorSeconds = 3.5;
  clock.anchorSampleTime = 777;
  for (int64_t s : {int64_t{0}, int64_t{777}, int64_t{1'000'000}}) {
    EXPECT_EQ(clock.seconds(s), 3.5);
  }
  EXPECT_EQ(clock.sampleTime(99.0), 777);
  EXPECT_EQ(clock.sampleTimeAtTick(12345), 777);
  EXPECT_EQ(clock.sampleTime(clock.timecode.originFrames + 30, 2), 777);
}

TEST(HostTimeAnchor, MeasuresTheDeviceRateAgainstTheHostClock) {
  const HostTimeAnchor base{1000, 5'000'000'000, 48000.0};
  struct Case {
    const char* name;
    int64_t samples;
    int64_t nanos;
    double rate;
  };
  const Case cases[] = {
      {"under a second: nominal", 43200, 900'000'000, 48000.0},
      {"ten samples more over two seconds", 96010, 2'000'000'000, 48005.0},
      {"a wildly fast device is not trusted", 98000, 2'000'000'000, 48000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HostTimeAnchor now{base.sampleTime + c.samples,
                             base.hostTime + static_cast<uint64_t>(c.nanos), 48000.0};
    const auto measured = test::inRealtime([&] { return base.measuringRate(now, 48000.0, 1.0); });
    EXPECT_NEAR(measured.sampleRate, c.rate, 1e-6);
    EXPECT_EQ(measured.sampleTime, now.sampleTime);
  }
  EXPECT_NEAR((48005.0 / 48000.0 - 1.0) * 1e6, 104.2, 0.05);

  EXPECT_EQ(base.sampleTimeForHostTime(base.hostTime + 1'000'000'000), 49000);
  EXPECT_EQ(base.sampleTimeForHostTime(base.hostTime - 500'000'000), 1000 - 24000);
  EXPECT_EQ(base.hostTimeForSampleTime(49000, 0.5), base.hostTime + 1'500'000'000);
  EXPECT_FALSE(HostTimeAnchor::from(audiodevice::AudioTimeStamp{12.0, 5, false}, 48000.0));
  EXPECT_FALSE(HostTimeAnchor::from(audiodevice::AudioTimeStamp{12.0, 5, true}, 0.0));
  EXPECT_EQ(HostTimeAnchor::from(audiodevice::AudioTimeStamp{12.0, 5, true}, 48000.0),
            (HostTimeAnchor{12, 5, 48000.0}));
}

}  // namespace
}  // namespace tavrin
