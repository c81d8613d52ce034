#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "engine/QuietDevices.h"
#include "support/RealtimeGuard.h"
#include "support/TempDir.h"
#include "transport/RendererRig.h"
#include "transport/StemFiles.h"

namespace tavrin {
namespace {

constexpr int64_t kSongFrames = 192000;  // 4 s at 48 kHz

std::string message(const std::string& line) {
  return line.substr(line.find("] ") + 2);
}

bool logHas(const MultitrackEngine& engine, const std::string& text) {
  for (const auto& line : engine.log())
    if (message(line) == text) return true;
  return false;
}

// An engine on an offline output with one stereo pulse stem of 4 s, in a
// one-entry setlist whose song end stops; the stem reader is run by hand.
struct PlayRig {
  test::TempDir dir;
  ManualHostClock clock{1'000'000'000};
  test::QuietDevices devices{clock};
  MainQueue queue{clock};
  std::shared_ptr<MultitrackEngine> engine;
  uint32_t channels;

  explicit PlayRig(uint32_t deviceChannels = 8, int64_t countInBars = 2)
      : channels(deviceChannels) {
    test::writePulseFile(dir / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24,
                         test::kRate, 2, kSongFrames, 0);
    EngineOptions options;
    options.timeOfDay = [] { return std::string("00:00:00.000"); };
    options.manualStemReader = true;
    engine = MultitrackEngine::create(clock, queue, options);
    engine->graph().useOfflineOutput(test::kRate, deviceChannels);
    Setlist setlist;
    setlist.entries.push_back(SetlistEntry{});
    engine->songs().setSetlist(setlist);
    Song song = Song::make(Uuid::random(), "Pulse");
    song.countInBars = countInBars;
    engine->songs().installSong(song, dir.path(), 0);
    engine->songs().runStemReader();
  }

  // Renders blocks of the given sizes through the engine's graph, the stem
  // reader topping the rings up between blocks; planar output per channel.
  test::Planar render(const std::vector<int64_t>& blocks) {
    test::BlockRunner& runner = runner_();
    std::vector<float> out;
    for (int64_t frames : blocks) {
      runner.run(frames, out);
      engine->songs().runStemReader();
    }
    return test::deinterleave(out, channels);
  }

 private:
  test::BlockRunner& runner_() {
    if (!runner)
      runner = std::make_unique<test::BlockRunner>(*engine->graph().audioGraph(), channels);
    return *runner;
  }
  std::unique_ptr<test::BlockRunner> runner;
};

// Two bars of count-in at 120 BPM 4/4: 8 clicks a beat (24,000 samples)
// apart, the first stem sample exactly on the logged start sample, whatever
// the host's buffer sizes; the song stops at its end and the engine follows
// two callbacks later.
TEST(EnginePlay, CountInClicksEightBeatsAndTheSongStartsOnTheLoggedSample) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    PlayRig rig;
    EXPECT_TRUE(logHas(*rig.engine, "Armed: stop at the song end (00:04.000)"));
    rig.engine->transport().play();
    ASSERT_TRUE(rig.engine->graph().isEngineRunning());
    const int64_t start = 2 + 8 * 24000;
    ASSERT_TRUE(logHas(*rig.engine, "Count-in: 8 beats at 120 BPM, the song starts on sample " +
                                        std::to_string(start)));
    EXPECT_TRUE(rig.engine->state().isPlaying);

    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> size(1, 3000);
    std::vector<int64_t> blocks;
    int64_t total = 0;
    while (total < start + kSongFrames + 4096) {
      blocks.push_back(size(random));
      total += blocks.back();
    }
    const test::Planar out = rig.render(blocks);
    EXPECT_EQ(test::takeRealtimeViolations().total(), 0);

    // Each click starts on its beat, with silence before it.
    // (A click's first sample is its zero crossing.)
    for (int64_t beat = 0; beat < 8; ++beat) {
      const auto at = static_cast<size_t>(2 + beat * 24000);
      size_t first = at - 2;
      while (first < at + 100 && out[0][first] == 0.0f) ++first;
      EXPECT_EQ(first, at + 1) << beat;
    }
    EXPECT_EQ(rig.engine->renderer().readStatus().countInOnsets, 8);
    for (int64_t f = start - 2000; f < start; ++f)
      ASSERT_EQ(out[0][static_cast<size_t>(f)], 0.0f) << f;
    for (int64_t f = 0; f < kSongFrames; ++f) {
      const auto at = static_cast<size_t>(start + f);
      ASSERT_EQ(out[0][at], test::pulseSample(0, f, 0)) << f;
      ASSERT_EQ(out[1][at], test::pulseSample(0, f, 1)) << f;
    }
    for (size_t f = static_cast<size_t>(start + kSongFrames); f < out[0].size(); ++f)
      ASSERT_EQ(out[0][f], 0.0f) << f;

    rig.engine->poller().poll();
    EXPECT_FALSE(rig.engine->state().isPlaying);
    EXPECT_EQ(rig.engine->state().songEndsReached, 1);
  }
}

// One host buffer of 40,000 frames on a 70-channel device: the graph runs
// the renderer in chunks of at most 16,384 and drives 64 channels.
TEST(EnginePlay, LongBuffersOnAWideDeviceKeepTheStartExact) {
  PlayRig rig(70);
  rig.engine->transport().play();
  EXPECT_EQ(rig.engine->state().graphOutputChannels, 64);
  const int64_t start = 2 + 8 * 24000;
  const test::Planar out = rig.render({40000, 40000, 40000, 40000, 40000, 40000});
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
  for (int64_t f = 0; f < 40000; ++f)
    ASSERT_EQ(out[0][static_cast<size_t>(start + f)], test::pulseSample(0, f, 0)) << f;
  for (size_t c = 64; c < 70; ++c)
    for (float v : out[c]) ASSERT_EQ(v, 0.0f);
}

// A stop in the middle of the song silences from the next callback on; the
// published state follows at once, the renderer's within two callbacks.
TEST(EnginePlay, StopMidSongSilencesFromTheNextCallback) {
  PlayRig rig(2, 0);
  rig.engine->transport().play();
  EXPECT_FALSE(
      logHas(*rig.engine, "Count-in: 8 beats at 120 BPM, the song starts on sample 192002"));
  const test::Planar before = rig.render({512, 512, 512});
  EXPECT_EQ(before[0][0], test::pulseSample(0, 0, 0));
  rig.engine->poller().poll();
  EXPECT_TRUE(rig.engine->state().isPlaying);
  EXPECT_TRUE(rig.engine->renderer().readStatus().isPlaying);
  rig.engine->transport().stop();
  EXPECT_FALSE(rig.engine->state().isPlaying);
  const test::Planar after = rig.render({512, 512, 512});
  for (const auto& channel : after)
    for (float v : channel) ASSERT_EQ(v, 0.0f);
  rig.engine->poller().poll();
  EXPECT_FALSE(rig.engine->state().isPlaying);
  EXPECT_FALSE(rig.engine->renderer().readStatus().isPlaying);
  // Stopping again sends nothing.
  rig.engine->transport().stop();
}

// Null devices of 1, 8 and 96 channels give graphs of 2, 8 and 64 channels.
TEST(EnginePlay, GraphChannelsFollowTheDevice) {
  const std::pair<int64_t, int64_t> cases[] = {{1, 2}, {8, 8}, {96, 64}};
  for (const auto& [device, graph] : cases) {
    ManualHostClock clock;
    test::QuietDevices devices(clock);
    MainQueue queue(clock);
    auto engine = MultitrackEngine::create(clock, queue);
    engine->graph().useOfflineOutput(44100.0, device);
    engine->graph().startEngine();
    EXPECT_EQ(engine->state().graphOutputChannels, graph) << device;
    EXPECT_EQ(engine->state().deviceTotalOutputChannels, device);
    EXPECT_EQ(engine->state().outputSampleRate, 44100.0);
  }
}

}  // namespace
}  // namespace tavrin
