#include "TavrinCore/audio/PeakMeter.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin {

namespace {

// A few channels of generated output, fed to the meter as one tapped buffer.
struct Buffer {
  std::vector<std::vector<float>> data;
  std::vector<const float*> pointers;
  Buffer(int channels, int64_t frames) : data(channels, std::vector<float>(frames, 0.0f)) {
    for (auto& c : data) pointers.push_back(c.data());
  }
  TapBuffer tap() const {
    return {pointers.data(), static_cast<int64_t>(data[0].size()),
            static_cast<int64_t>(data.size())};
  }
};

void feed(PeakMeter& meter, const Buffer& b, int64_t time) {
  meter.process(b.tap(), TapTime{time, 48000.0, true});
}

// Channel 0 carries its own sample time as the value, so captures show where
// each sample came from.
Buffer ramp(int64_t time, int64_t frames) {
  Buffer b(2, frames);
  for (int64_t k = 0; k < frames; ++k) b.data[0][k] = static_cast<float>(time + k);
  return b;
}

}  // namespace

TEST(PeakMeter, FindsTheFirstAudioAfterTheGate) {
  PeakMeter meter;
  meter.arm(1100);

  // Loud before the gate, silent after it: nothing is found in this buffer.
  Buffer first(2, 512);
  for (int k = 0; k < 100; ++k) first.data[1][k] = 0.9f;
  feed(meter, first, 1000);
  EXPECT_TRUE(meter.isArmed());
  EXPECT_FALSE(meter.firstAudioSample());

  // The search goes on from the next buffer's first frame.
  Buffer second(2, 512);
  second.data[1][37] = 0.5f;
  feed(meter, second, 1512);
  EXPECT_FALSE(meter.isArmed());
  EXPECT_EQ(meter.firstAudioSample(), 1512 + 37);
  EXPECT_EQ(meter.tapSampleRate(), 48000.0);

  // Once found, later audio changes nothing.
  Buffer third(2, 512);
  third.data[0][0] = 1.0f;
  feed(meter, third, 2024);
  EXPECT_EQ(meter.firstAudioSample(), 1512 + 37);
}

TEST(PeakMeter, SearchSkipsTheTimecodeChannelAndTheFutureAndSilence) {
  PeakMeter meter;
  meter.setSkipChannel(1);
  meter.arm(0);
  Buffer ltc(2, 64);
  for (auto& s : ltc.data[1]) s = 0.8f;  // timecode is never silent
  ltc.data[0][10] = 0.00001f;            // exactly the threshold: silence
  feed(meter, ltc, 0);
  EXPECT_FALSE(meter.firstAudioSample());
  ltc.data[0][20] = 0.0000101f;
  feed(meter, ltc, 64);
  EXPECT_EQ(meter.firstAudioSample(), 84);

  // A gate far ahead: buffers before it are not searched at all.
  meter.arm(1'000'000);
  Buffer loud(2, 64);
  for (auto& s : loud.data[0]) s = 1.0f;
  feed(meter, loud, 128);
  EXPECT_TRUE(meter.isArmed());
  feed(meter, loud, 999'990);
  EXPECT_EQ(meter.firstAudioSample(), 1'000'000);

  // A buffer without a valid sample time is ignored.
  meter.arm(0);
  meter.process(loud.tap(), TapTime{0, 48000.0, false});
  EXPECT_TRUE(meter.isArmed());
}

TEST(PeakMeter, CaptureTakesTheHistoryThenWhatPlays) {
  PeakMeter meter;
  for (int64_t t = 0; t < 4096; t += 512) feed(meter, ramp(t, 512), t);
  // Starts 1,000 samples before the last tapped sample.
  meter.beginCapture(4096 - 1000, 4000);
  EXPECT_FALSE(meter.capturedOutput());
  int64_t t = 4096;
  for (; t < 4096 + 3000 - 512; t += 512) {
    feed(meter, ramp(t, 512), t);
    EXPECT_FALSE(meter.capturedOutput()) << t;
  }
  // The buffer that reaches the 4,000th sample finishes it.
  feed(meter, ramp(t, 512), t);
  auto captured = meter.capturedOutput();
  ASSERT_TRUE(captured);
  ASSERT_EQ(captured->size(), 4000u);
  for (int64_t k = 0; k < 4000; ++k) ASSERT_EQ((*captured)[k], static_cast<float>(3096 + k)) << k;
}

TEST(PeakMeter, CaptureEdges) {
  PeakMeter meter;
  // Nothing asked: absent, also for a capture of 0 frames.
  EXPECT_FALSE(meter.capturedOutput());
  meter.beginCapture(0, 0);
  EXPECT_FALSE(meter.capturedOutput());

  // A jump in the timeline resets the history: a capture reaching back before
  // the jump takes nothing from it and finishes once its stretch has passed.
  feed(meter, ramp(0, 512), 0);
  feed(meter, ramp(512, 512), 512);
  feed(meter, ramp(50'000, 512), 50'000);
  meter.beginCapture(600, 100);
  EXPECT_FALSE(meter.capturedOutput());
  feed(meter, ramp(50'512, 512), 50'512);
  auto captured = meter.capturedOutput();
  ASSERT_TRUE(captured);
  EXPECT_EQ(*captured, std::vector<float>(100, 0.0f));

  // History older than the ring is gone.
  PeakMeter long_;
  for (int64_t t = 0; t < 40'960; t += 512) feed(long_, ramp(t, 512), t);
  long_.beginCapture(40'960 - PeakMeter::historyFrames, 8);
  auto fromRing = long_.capturedOutput();
  ASSERT_TRUE(fromRing);
  EXPECT_EQ((*fromRing)[0], static_cast<float>(40'960 - PeakMeter::historyFrames));
}

}  // namespace tavrin
