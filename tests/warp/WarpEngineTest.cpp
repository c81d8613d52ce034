#include "TavrinCore/warp/render/WarpEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "TavrinCore/audio/ClickTrack.h"
#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/TimeMath.h"
#include "stretch/ClickTrack.h"
#include "support/TempDir.h"
#include "warp/RenderSupport.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

int64_t framesOf(const fs::path& path) {
  return probeAudioFormat(path).frames;
}

TEST(WarpEngine, WritesTheConformedLengthForEveryKindOfSource) {
  test::TempDir dir;
  struct Case {
    const char* name;
    int64_t frames;
    double ratio;
    std::optional<WarpTime::Ramp> ramp;
  };
  const WarpTime::Ramp ramp{1.1, 0.5, 1.5};
  const Case cases[] = {
      {"faster", 100000, 1.25, std::nullopt},
      {"slower", 100000, 0.8, std::nullopt},
      // Shorter than the stretcher's priming: zero padding primes it.
      {"a few hundred frames", 300, 1.25, std::nullopt},
      {"one frame", 1, 0.9, std::nullopt},
      // Ramps that normalise away fall back to the constant render with the
      // ratio as given.
      {"ramp to the same ratio", 50000, 1.05, WarpTime::Ramp{1.05, 0.2, 0.6}},
      {"ramp ending before it starts", 50000, 1.05, WarpTime::Ramp{1.2, 0.6, 0.2}},
      {"ramped", 100000, 1.0, ramp},
      {"ramped past the end", 40000, 0.9, WarpTime::Ramp{1.2, 0.5, 3.0}},
      {"step", 60000, 1.0, WarpTime::Ramp{0.8, 0.4, 0.4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = dir / "source.wav";
    test::writeSine(source, 440, c.frames, 48000);
    const fs::path out = dir / "out.caf";
    std::vector<double> progress;
    WarpEngine::render(source, out, c.ratio, 1.0, c.ramp, [&](double p) { progress.push_back(p); });
    const WarpTime time = WarpTime::make(c.ratio, c.ramp);
    const int64_t expected = time.ramps.empty()
                                 ? timemath::roundedInt64(static_cast<double>(c.frames) / c.ratio)
                                 : time.conformedFrames(c.frames, 48000);
    const AudioFileFormat format = probeAudioFormat(out);
    EXPECT_EQ(format.frames, expected);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.sampleRate, 48000);
    EXPECT_EQ(format.container, AudioContainer::caf);
    EXPECT_EQ(format.sampleFormat, AudioSampleFormat::float32);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
  }
}

TEST(WarpEngine, AnEmptySourceGivesAnEmptyFileWithoutProgress) {
  test::TempDir dir;
  test::writeSine(dir / "empty.wav", 440, 0, 44100);
  int calls = 0;
  WarpEngine::renderConstant(dir / "empty.wav", dir / "out.caf", 1.1, 0, [&](double) { ++calls; });
  EXPECT_EQ(framesOf(dir / "out.caf"), 0);
  EXPECT_EQ(calls, 0);
}

TEST(WarpEngine, ACancelRemovesTheDestinationAndAnOldFileIsReplaced) {
  test::TempDir dir;
  test::writeSine(dir / "source.wav", 440, 200000, 48000);
  const WarpTime ramped = WarpTime::make(1.0, WarpTime::Ramp{1.2, 0, 2});
  for (bool isRamped : {false, true}) {
    SCOPED_TRACE(isRamped ? "ramped" : "constant");
    // A file from an earlier run stands at the destination.
    test::writeSine(dir / "out.caf", 100, 10, 48000);
    auto run = [&](const WarpEngine::Progress& progress, const WarpEngine::Cancelled& cancel) {
      if (isRamped)
        WarpEngine::renderRamped(dir / "source.wav", dir / "out.caf", ramped, 0, progress, cancel);
      else
        WarpEngine::renderConstant(dir / "source.wav", dir / "out.caf", 1.1, 0, progress, cancel);
    };
    int calls = 0;
    EXPECT_THROW(run([&](double) { ++calls; }, [] { return true; }), RenderCancelled);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(fs::exists(dir / "out.caf"));

    // Cancelled after the first block.
    test::writeSine(dir / "out.caf", 100, 10, 48000);
    int checks = 0;
    EXPECT_THROW(run({}, [&] { return ++checks > 1; }), RenderCancelled);
    EXPECT_FALSE(fs::exists(dir / "out.caf"));

    test::writeSine(dir / "out.caf", 100, 10, 48000);
    run({}, {});
    EXPECT_GT(framesOf(dir / "out.caf"), 100000);
  }
}

TEST(WarpEngine, RefusesUnusableValuesBeforeTouchingTheDestination) {
  test::TempDir dir;
  test::writeSine(dir / "source.wav", 440, 1000, 48000);
  test::writeSine(dir / "out.caf", 100, 10, 48000);
  const double nan = std::nan("");
  const double inf = INFINITY;
  struct Case {
    const char* name;
    double ratio;
    double semitones;
    std::optional<WarpTime::Ramp> ramp;
  };
  const Case cases[] = {
      {"not a number", nan, 0, std::nullopt},
      {"infinite", inf, 0, std::nullopt},
      {"zero", 0, 0, std::nullopt},
      {"negative", -1.1, 0, std::nullopt},
      {"far too fast", 100, 0, std::nullopt},
      {"pitch not a number", 1.1, nan, std::nullopt},
      {"ramp to 50", 1.0, 0, WarpTime::Ramp{50, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(
        WarpEngine::render(dir / "source.wav", dir / "out.caf", c.ratio, c.semitones, c.ramp),
        Error);
    EXPECT_EQ(framesOf(dir / "out.caf"), 10);
  }
  EXPECT_THROW(WarpEngine::render(dir / "missing.wav", dir / "out.caf", 1.1, 0, std::nullopt),
               AudioFileError);
}

// Click onsets of a ramped render land where the warp time plays their beats.
TEST(WarpEngine, ARampedConformPutsEveryClickOnThePlayedTime) {
  test::TempDir dir;
  const double rate = 48000;
  const TempoMap map({{0, 120.0, std::nullopt, std::nullopt}}, {{0, {4, 4}}});
  const auto beats = ClickTrack::render(map, rate, 12.0, dir / "click.wav");
  const WarpTime time = WarpTime::make(1.0, WarpTime::Ramp{1.2, 0, 10});
  WarpEngine::render(dir / "click.wav", dir / "out.caf", 1.0, 0, WarpTime::Ramp{1.2, 0, 10});
  const test::Audio out = test::readAudio(dir / "out.caf");
  ASSERT_EQ(out.format.frames, time.conformedFrames(static_cast<int64_t>(12 * rate), rate));
  const auto found = test::onsets(out.planes[0].data(), out.format.frames, 0.1f, 4000);
  ASSERT_EQ(found.size(), beats.size());
  for (size_t i = 0; i < beats.size(); ++i) {
    const double played = time.played(static_cast<double>(beats[i].frame) / rate) * rate;
    // A little looser than at one ratio: the stretcher's hop lands a click a
    // few frames either way while the ratio moves.
    EXPECT_NEAR(static_cast<double>(found[i]), played, 80) << "beat " << i;
  }
}

}  // namespace
}  // namespace tavrin
