#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "StemFiles.h"
#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "support/RealtimeGuard.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

constexpr double kRate = 48000.0;
using test::pulseSample;

struct FileKind {
  const char* name;
  AudioContainer container;
  AudioSampleFormat format;
  int channels;
};

// What a ring must hold at song frame f, channel c, worked out frame by frame
// from the placements (the reader works in blocks).
struct Model {
  const StemSource& source;
  std::vector<int> stemOf;  // file index → pulse stem number
  float sample(int64_t index, int64_t frame, int c) const {
    const StemFile* file = index == 0 ? source.file.get()
                           : index <= static_cast<int64_t>(source.extras.size())
                               ? source.extras[static_cast<size_t>(index - 1)].file.get()
                               : nullptr;
    if (!file || frame < 0 || frame >= file->length()) return 0.0f;
    return pulseSample(stemOf[static_cast<size_t>(index)], frame,
                       std::min(c, file->fileChannels() - 1));
  }
  float at(int64_t f, int c) const {
    for (const auto& p : source.effectivePlacements()) {
      if (f < p.songStart || f >= p.songEnd) continue;
      float v = sample(p.source, p.fileStart + (f - p.songStart), c);
      if (p.crossfade && p.crossfade->start <= f && f < p.crossfade->end) {
        const CrossfadeGains g = p.crossfade->gains(f);
        v = v * g.b;
        v += sample(p.crossfade->sourceA, p.crossfade->fileStartA + (f - p.crossfade->start), c) *
             g.a;
      }
      return v;
    }
    return 0.0f;
  }
};

TEST(StemRead, RingHoldsWhatThePlacementsPredictForEveryFileKind) {
  const FileKind kinds[] = {
      {"Own.wav", AudioContainer::wav, AudioSampleFormat::pcm24, 2},
      {"Own.aiff", AudioContainer::aiff, AudioSampleFormat::pcm24, 1},
      {"Own.flac", AudioContainer::flac, AudioSampleFormat::pcm24, 2},
      {"Own.caf", AudioContainer::caf, AudioSampleFormat::pcm24, 1},
  };
  for (const FileKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    test::TempDir dir;
    test::writePulseFile(dir / kind.name, kind.container, kind.format, kRate, kind.channels, 300000,
                         1);
    test::writePulseFile(dir / "Extra.aiff", AudioContainer::aiff, AudioSampleFormat::pcm24, kRate,
                         1, 300000, 2);
    StemSource source;
    source.file = std::make_shared<StemFile>(dir / kind.name);
    source.extras.push_back({"Extra.aiff", std::make_shared<StemFile>(dir / "Extra.aiff"), {}});
    CrossfadeSpan fade;
    fade.start = 110000;
    fade.end = 120000;
    fade.fileStartA = 240000;
    fade.sourceA = 1;
    fade.gainA = 0.5f;
    fade.gainB = 1.0f;
    source.placements = {
        {1000, 60000, -500, 0, std::nullopt},       // starts before its file
        {70000, 110000, 200000, 1, std::nullopt},   // after a gap, from the extra file
        {110000, 200000, 5000, 0, fade},            // crossfades in from it
        {205000, 210000, 0, 7, std::nullopt},       // no such file: silence
        {250000, 400000, 280000, 0, std::nullopt},  // the file ends inside
    };
    const Model model{source, {1, 2}};
    // Equal power at the midpoint: both sides at sin(π/4) of their gains.
    EXPECT_NEAR(fade.gains(115000).b, 0.70710678, 1e-6);
    EXPECT_NEAR(fade.gains(115000).a, 0.5 * 0.70710678, 1e-6);

    StemStreamer streamer(kRate);
    TrackRing ring(streamer.ringCapacity);
    const int64_t end = StemStreamer::conformedMaterialEnd(source);
    EXPECT_EQ(end, 250000 + 20000);
    ring.reset(0, end, source.widestChannels());
    int64_t checked = 0;
    while (checked < end) {
      int blocks = 0;
      while (streamer.readChunk(ring, source)) ++blocks;
      ASSERT_GT(blocks, 0) << "stalled at " << checked;
      const int64_t w = ring.writeFrame.load();
      for (int64_t f = checked; f < w; ++f)
        for (int c = 0; c < 2; ++c)
          ASSERT_EQ(ring.plane(c)[ring.slot(f)], model.at(f, std::min(c, ring.channels() - 1)))
              << "frame " << f << " channel " << c;
      checked = w;
      ring.readFrame.store(w);
    }
    EXPECT_EQ(checked, end);
    EXPECT_FALSE(streamer.readChunk(ring, source));
    EXPECT_TRUE(streamer.takeErrors().empty());
  }
}

TEST(StemRead, BlocksAllocateNothingAndTakeNoLock) {
  test::TempDir dir;
  test::writePulseFile(dir / "Pad.wav", AudioContainer::wav, AudioSampleFormat::pcm24, kRate, 2,
                       100000, 3);
  StemSource source;
  source.file = std::make_shared<StemFile>(dir / "Pad.wav");
  CrossfadeSpan fade{20000, 30000, 50000, 0, 1.0f, 1.0f, CrossfadeKind::equalGain, 0.3};
  source.placements = {{0, 20000, 0, 0, std::nullopt}, {20000, 90000, 10000, 0, fade}};
  StemStreamer streamer(kRate);
  TrackRing ring(streamer.ringCapacity);
  ring.reset(0, StemStreamer::conformedMaterialEnd(source), 2);
  {
    RealtimeScope scope;
    while (streamer.readChunk(ring, source)) ring.readFrame.store(ring.writeFrame.load());
  }
  const auto seen = test::takeRealtimeViolations();
  EXPECT_EQ(seen.allocations, 0) << seen.first;
  EXPECT_EQ(seen.locks, 0) << seen.first;
  EXPECT_EQ(ring.writeFrame.load(), 90000);
}

TEST(StemRead, TruncatedFileLogsOneLineUntilItReadsAgain) {
  test::TempDir dir;
  const auto path = dir / "Kick.wav";
  test::writePulseFile(path, AudioContainer::wav, AudioSampleFormat::pcm24, kRate, 1, 192000, 4);
  StemSource source;
  source.file = std::make_shared<StemFile>(path);
  // Cut the file on disk after it was opened: half its frames remain.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 96000 * 3);
  StemStreamer streamer(kRate);
  TrackRing ring(streamer.ringCapacity);
  ring.reset(96000, 192000, 1);
  EXPECT_FALSE(streamer.readChunk(ring, source));
  EXPECT_FALSE(streamer.readChunk(ring, source));
  const auto errors = streamer.takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "read Kick.wav @ 96000: the file ends before its stated length");
  EXPECT_EQ(ring.writeFrame.load(), 96000);
  // Reading again where the file still has frames clears the failure.
  ring.reset(0, 192000, 1);
  EXPECT_TRUE(streamer.readChunk(ring, source));
  ring.reset(96000, 192000, 1);
  EXPECT_FALSE(streamer.readChunk(ring, source));
  EXPECT_EQ(streamer.takeErrors().size(), 1u);
}

TEST(StemRead, FailedLiveReadLogsItsLine) {
  test::TempDir dir;
  const auto path = dir / "Keys.wav";
  test::writePulseFile(path, AudioContainer::wav, AudioSampleFormat::pcm24, kRate, 2, 192000, 5);
  StemSource source;
  source.file = std::make_shared<StemFile>(path);
  source.live = LiveSpec{1.05, 1.0, {}, {}};
  std::filesystem::resize_file(path, 1000);
  StemStreamer streamer(kRate);
  TrackRing ring(streamer.ringCapacity);
  ring.reset(48000, StemStreamer::conformedMaterialEnd(source), 2);
  EXPECT_FALSE(streamer.readChunk(ring, source));
  const auto errors = streamer.takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "read Keys.wav (live) @ 48000: could not read");
}

TEST(StemRead, ConformedLengths) {
  const LiveSpec half{2.0, 0.0, {}, {}};
  EXPECT_EQ(StemStreamer::conformedFrames(96000, &half, kRate), 48000);
  EXPECT_EQ(StemStreamer::conformedFrames(96000, nullptr, kRate), 96000);
  EXPECT_EQ(LiveStretch::blockFrames(StemStreamer::blockFrames, 2.0), 8160);
}

}  // namespace
}  // namespace tavrin
