#include "TavrinCore/audio/LiveStretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinStretch/Stretch.h"
#include "stretch/ClickTrack.h"
#include "support/RealtimeGuard.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

// An audio file held in memory, with a switch that makes reads fail.
class MemoryFile : public LiveStretch::File {
 public:
  explicit MemoryFile(std::vector<std::vector<float>> planes) : planes_(std::move(planes)) {}
  const void* identity() const override { return this; }
  int channels() const override { return static_cast<int>(planes_.size()); }
  bool seek(int64_t frame) override {
    position_ = frame;
    return true;
  }
  int64_t read(float* const* out, int64_t frames) override {
    if (failing) return -1;
    const int64_t n = std::max<int64_t>(0, std::min(frames, length() - position_));
    for (size_t c = 0; c < planes_.size(); ++c)
      std::copy(planes_[c].begin() + position_, planes_[c].begin() + position_ + n, out[c]);
    position_ += n;
    return n;
  }
  int64_t length() const { return static_cast<int64_t>(planes_[0].size()); }
  bool failing = false;

 private:
  std::vector<std::vector<float>> planes_;
  int64_t position_ = 0;
};

struct Reader {
  Reader(double rate, std::vector<float> mono, double semitones = 0)
      : file({mono, mono}), buffer(2, 4096), stretch(2, semitones, rate) {}
  bool read(int64_t song, int64_t conformed, int64_t frames, double ratio, double semitones = 0) {
    LiveStretch::Request r;
    r.fileLength = file.length();
    r.ramps = &ramps;
    r.pitchSteps = &steps;
    r.songFrame = song;
    r.conformedFrame = conformed;
    r.frames = frames;
    r.ratio = ratio;
    r.semitones = semitones;
    // Every read runs as the stem reader does, under the realtime guard.
    const int primesBefore = stretch.primes();
    const double pitchBefore = stretch.pitch();
    const bool ok = test::inRealtime([&] { return stretch.read(file, buffer, r); });
    if (stretch.primes() != primesBefore || stretch.pitch() != pitchBefore) {
      // Priming resets the stretcher and a pitch step retunes it; either
      // makes Rubber Band remake its resampler's filter, a few small
      // allocations. Nothing else: no lock, wait, file or stdio call.
      const auto seen = test::takeRealtimeViolations();
      EXPECT_EQ(seen.blocking(), 0) << test::describe(seen);
      EXPECT_LE(seen.allocations, 16) << test::describe(seen);
    }
    return ok;
  }
  MemoryFile file;
  LiveStretch::ReadBuffer buffer;
  LiveStretch stretch;
  std::vector<WarpTime::Ramp> ramps;
  std::vector<WarpPlan::PitchStep> steps;
};

std::vector<float> noise(int64_t frames) {
  std::vector<float> v(static_cast<size_t>(frames));
  uint32_t x = 12345;
  for (auto& s : v) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<float>(static_cast<int32_t>(x)) / 4.0e9f;
  }
  return v;
}

TEST(LiveStretchTest, PrimesOnceThenStreamsAndPrimesAgainAfterAJump) {
  Reader r(48000, noise(48000 * 4));
  EXPECT_TRUE(r.stretch.needsPrime());
  ASSERT_TRUE(r.read(0, 0, 512, 1.0));
  EXPECT_EQ(r.stretch.primes(), 1);
  ASSERT_TRUE(r.read(512, 512, 512, 1.0));
  EXPECT_EQ(r.stretch.primes(), 1);
  ASSERT_TRUE(r.read(48000, 48000, 512, 1.0));  // a seek
  EXPECT_EQ(r.stretch.primes(), 2);
  ASSERT_TRUE(r.read(48512, 48512, 512, 1.1));  // another ratio
  EXPECT_EQ(r.stretch.primes(), 3);
  MemoryFile other({noise(1000)});
  LiveStretch::Request q;
  q.fileLength = other.length();
  q.songFrame = 49024;
  q.conformedFrame = 49024;
  q.frames = 512;
  q.ratio = 1.1;
  ASSERT_TRUE(r.stretch.read(other, r.buffer, q));  // another file
  EXPECT_EQ(r.stretch.primes(), 4);
}

TEST(LiveStretchTest, InputWithoutRampsIsCountedFromThePrimingSoRoundingNeverAddsUp) {
  Reader r(48000, noise(48000 * 4));
  int64_t song = 1000;
  for (int i = 0; i < 10; ++i, song += 512) ASSERT_TRUE(r.read(song, song, 512, 1.25));
  EXPECT_EQ(r.stretch.primes(), 1);
  EXPECT_EQ(r.stretch.nextInput(), r.stretch.base() + 6400);
  EXPECT_EQ(r.stretch.outDone(), 5120);
}

TEST(LiveStretchTest, APitchStepSplitsTheBlockThatReachesIt) {
  const double rate = 48000;
  Reader r(rate, noise(48000 * 4));
  r.steps = {{2.0, 3.0}};
  const int64_t L = r.stretch.outLatency();
  const int64_t splitSong = 96000 - L;  // first song frame played with the new pitch
  // A read that ends right at the split keeps the old pitch…
  const int64_t song = splitSong - 1024;
  ASSERT_TRUE(r.read(song, song, 1024, 1.0));
  EXPECT_EQ(r.stretch.pitch(), 0.0);
  // …and the next one retunes at its first segment.
  ASSERT_TRUE(r.read(splitSong, splitSong, 512, 1.0));
  EXPECT_EQ(r.stretch.pitch(), 3.0);
  EXPECT_EQ(r.stretch.primes(), 1);
  // A read across the split: 300 frames old pitch, then the rest retuned.
  Reader s(rate, noise(48000 * 4));
  s.steps = r.steps;
  ASSERT_TRUE(s.read(splitSong - 300, splitSong - 300, 1024, 1.0));
  EXPECT_EQ(s.stretch.pitch(), 3.0);
  EXPECT_EQ(s.stretch.primes(), 1);
}

TEST(LiveStretchTest, ARampBeyondWhatIsBufferedDoesNotPrimeOneBeforeDoes) {
  const double rate = 48000;
  struct Case {
    const char* name;
    double rampStart;  // recorded seconds
    int primes;
  };
  const Case cases[] = {{"ramp well ahead", 10.0, 1}, {"ramp already buffered", 0.05, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r(rate, noise(48000 * 12));
    ASSERT_TRUE(r.read(0, 0, 2048, 1.0));
    r.ramps = {{1.2, c.rampStart, c.rampStart + 2}};
    ASSERT_TRUE(r.read(2048, 2048, 2048, 1.0));
    EXPECT_EQ(r.stretch.primes(), c.primes);
  }
}

TEST(LiveStretchTest, BlockFrames) {
  EXPECT_EQ(LiveStretch::blockFrames(16384, 1.0), 16320);
  EXPECT_EQ(LiveStretch::blockFrames(16384, 0.8), 16320);
  EXPECT_EQ(LiveStretch::blockFrames(16384, NAN), 16320);
  EXPECT_EQ(LiveStretch::blockFrames(16384, 1.25), 13056);
  EXPECT_EQ(LiveStretch::blockFrames(65, 1.0), 1);
  EXPECT_EQ(LiveStretch::blockFrames(10, 1.0), 1);
}

TEST(LiveStretchTest, LatencyFramesIsTheLiveStretchersOutputLatency) {
  LiveStretch s(2, 0, 48000);
  EXPECT_EQ(LiveStretch::latencyFrames(48000), s.outLatency());
  EXPECT_EQ(LiveStretch::latencyFrames(48000), s.outLatency());
}

TEST(LiveStretchTest, AFailedReadReportsFalseAndPrimesAgain) {
  Reader r(48000, noise(48000 * 2));
  ASSERT_TRUE(r.read(0, 0, 512, 1.0));
  r.file.failing = true;
  EXPECT_FALSE(r.read(512, 512, 512, 1.0));
  r.file.failing = false;
  ASSERT_TRUE(r.read(512, 512, 512, 1.0));
  EXPECT_EQ(r.stretch.primes(), 2);
}

// Clicks through the live stretch at every rate the engine runs at: the
// largest blocks the reader asks for, the seek length at high rates (more
// than 16384 frames from 96 kHz on) and onsets where the ratio puts them.
TEST(LiveStretchTest, StreamsAClickTrackInTimeAtEveryRate) {
  for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    SCOPED_TRACE(rate);
    const double ratio = 1.25;
    const auto spacing = static_cast<int64_t>(rate * 0.5);
    const auto clicks =
        test::clickTrack(static_cast<int64_t>(rate * 9), spacing / 5, spacing, rate);
    Reader r(rate, clicks);
    EXPECT_GE(r.stretch.inputCapacity(), tv_warp_seek_length(r.stretch.warp(), ratio));
    const int64_t block = LiveStretch::blockFrames(LiveStretch::capacity, ratio);
    const int64_t start = static_cast<int64_t>(rate * 0.7);  // conformed frame of the first read
    const auto total = static_cast<int64_t>(rate * 5);
    std::vector<float> out;
    int64_t done = 0;
    while (done < total) {
      const int64_t n = std::min(block, total - done);
      ASSERT_TRUE(r.read(start + done, start + done, n, ratio));
      out.insert(out.end(), r.stretch.output(0), r.stretch.output(0) + n);
      done += n;
    }
    EXPECT_EQ(r.stretch.primes(), 1);
    TvWarpInfo info{};
    tv_warp_info(r.stretch.warp(), &info);
    EXPECT_EQ(info.underrunFrames, 0);
    test::writeWav(
        test::outputFolder() / ("live-stretch-" + std::to_string(static_cast<int>(rate)) + ".wav"),
        out, 1, rate);
    const auto found = test::onsets(out.data(), total, 0.1f, spacing / 4);
    std::vector<double> expected;
    for (int64_t onset = spacing / 5; onset < static_cast<int64_t>(clicks.size());
         onset += spacing) {
      const double at = static_cast<double>(onset) / ratio - static_cast<double>(start);
      if (at >= 0 && at < static_cast<double>(total) - rate * 0.1) expected.push_back(at);
    }
    ASSERT_GE(found.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_NEAR(static_cast<double>(found[i]), expected[i], 64 * rate / 48000) << i;
  }
}

}  // namespace
}  // namespace tavrin
