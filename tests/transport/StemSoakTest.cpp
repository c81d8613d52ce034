#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "RendererRig.h"
#include "StemFiles.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/audiodevice/NullDevice.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::kRate;

constexpr int kStems = 32;
constexpr int kFiles = 4;
constexpr int64_t kFileFrames = 960000;  // 20 s, repeated along the song
constexpr int64_t kBuffer = 64;
constexpr int64_t kStep = 1024;
constexpr int64_t kTotal = 10 * 60 * 48000;
constexpr uint32_t kChannels = 64;

// A bounded, generous wait: it runs out only when something is broken.
template <class Predicate>
bool waitUntil(Predicate done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// From output sample `sample` on, the song plays from song frame `frame`.
struct Landing {
  int64_t sample;
  int64_t frame;
  bool chain;
};

TEST(StemSoak, ThirtyTwoStemsTenMinutesWithSeeksAndChainsNeverRunDry) {
  test::TempDir dir;
  std::vector<fs::path> files;
  for (int k = 0; k < kFiles; ++k) {
    files.push_back(dir / ("Stem" + std::to_string(k) + ".wav"));
    test::writePulseFile(files.back(), AudioContainer::wav, AudioSampleFormat::pcm24, kRate, 2,
                         kFileFrames, k);
  }
  std::vector<StemSource> sources;
  for (int i = 0; i < kStems; ++i) {
    StemSource s;
    s.file = std::make_shared<StemFile>(files[static_cast<size_t>(i % kFiles)]);
    for (int64_t n = 0; n < 40; ++n)
      s.placements.push_back({n * kFileFrames, (n + 1) * kFileFrames, 0, 0, std::nullopt});
    sources.push_back(std::move(s));
  }
  auto expected = [](int stem, int64_t frame, int c) {
    return test::pulseSample(stem % kFiles, frame % kFileFrames, c);
  };

  // Every landing worked out beforehand, so the device thread can check each
  // sample without talking to the test.
  std::mt19937_64 random(12);
  std::uniform_int_distribution<int64_t> where(0, 36 * kFileFrames);
  std::vector<Landing> landings = {{4800, where(random), false}};
  for (int64_t s = 144000; s < kTotal; s += 144000) {
    const bool chain = s % 1440000 == 0;
    landings.push_back({chain ? s + 72000 : s, where(random), chain});
  }
  auto segmentAt = [&](int64_t sample) -> const Landing* {
    const Landing* found = nullptr;
    for (const auto& l : landings)
      if (l.sample <= sample) found = &l;
    return found;
  };

  StemStreamer streamer(kRate);
  auto program = streamer.addProgram(sources);
  for (int i = 0; i < kStems; ++i)
    program->routing[static_cast<size_t>(i)]->store(OutputRoute::word(2 * i, 2));
  TransportRenderer renderer(kRate);
  renderer.clickGain.store(0.0f);
  renderer.guideGain.store(0.0f);
  AudioGraph graph(renderer);
  renderer.attach(&streamer);
  streamer.start();

  ManualHostClock clock(5'000'000'000);
  audiodevice::NullDevice::Config config;
  config.bufferFrames = kBuffer;
  config.inputStreams = {};
  config.outputStreams = {kChannels};
  audiodevice::NullDevice device(config, clock);
  std::atomic<int64_t> mismatches{0};
  std::atomic<int64_t> firstMismatch{-1};
  int64_t at = 0;  // device thread only
  size_t segment = 0;
  int captureID = 0;
  ASSERT_EQ(graph.attach(device), audiodevice::kOK);
  // Whatever happens below, the graph lets go of the device before it goes.
  struct Detach {
    AudioGraph& graph;
    StemStreamer& streamer;
    ~Detach() {
      graph.detach();
      streamer.stop();
    }
  } detach{graph, streamer};
  ASSERT_EQ(device.createIOProc(
                [&](const audiodevice::AudioBufferList*, audiodevice::AudioBufferList* out,
                    const audiodevice::AudioTimeStamp&, uint32_t frames) {
                  const float* data = out->buffers[0].data;
                  for (uint32_t j = 0; j < frames; ++j, ++at) {
                    while (segment + 1 < landings.size() && landings[segment + 1].sample <= at)
                      ++segment;
                    const bool playing = at >= landings[0].sample;
                    const int64_t f = landings[segment].frame + (at - landings[segment].sample);
                    for (uint32_t c = 0; c < kChannels; ++c) {
                      const float want =
                          playing ? expected(static_cast<int>(c / 2), f, static_cast<int>(c % 2))
                                  : 0.0f;
                      if (data[j * kChannels + c] != want) {
                        if (mismatches.fetch_add(1) == 0) firstMismatch.store(at);
                      }
                    }
                  }
                },
                captureID),
            audiodevice::kOK);
  ASSERT_EQ(device.startIOProc(captureID), audiodevice::kOK);

  size_t next = 0;  // the next landing to stage
  // The set each staged landing plays from (test thread only).
  std::vector<int> landingSets(landings.size(), -1);
  int64_t sample = 0;
  const int64_t startNanos = 5'000'000'000;
  while (sample < kTotal) {
    // Stage a landing a second ahead and hand it to the renderer once offered.
    while (next < landings.size() && landings[next].sample <= sample + 48000) {
      const Landing& l = landings[next];
      const int64_t done = streamer.stagingsCompleted.load();
      const auto id = streamer.stage(l.chain ? 1 : 0, *program, l.frame);
      ASSERT_TRUE(id);
      ASSERT_TRUE(waitUntil([&] { return streamer.stagingsCompleted.load() > done; }));
      // Nothing else stages or takes it before the command below goes out.
      const int64_t word = (l.chain ? streamer.chainState : streamer.stageState).load();
      ASSERT_EQ(StemStreamer::stageIDOf(word), *id);
      landingSets[next] = StemStreamer::setIndexOf(word);
      if (next == 0) {
        TransportCommand seek(TransportCommand::Kind::seek);
        seek.stageID = *id;
        ASSERT_TRUE(renderer.push(seek));
        TransportCommand play(TransportCommand::Kind::play);
        play.fireAt = l.sample;
        ASSERT_TRUE(renderer.push(play));
      } else if (l.chain) {
        TransportCommand chain(TransportCommand::Kind::chain);
        chain.stageID = *id;
        const Landing* before = segmentAt(l.sample - 1);
        chain.endFrame = before->frame + (l.sample - before->sample);
        ASSERT_TRUE(renderer.push(chain));
      } else {
        TransportCommand seek(TransportCommand::Kind::seek);
        seek.stageID = *id;
        seek.fireAt = l.sample;
        ASSERT_TRUE(renderer.push(seek));
      }
      ++next;
    }
    // Every set the next step plays from must hold its part of the step before
    // the clock moves on: the live set up to a landing inside the step, the
    // landing's set from there on. Neither is reset meanwhile: a staging picks
    // a set that is neither live nor offered.
    for (size_t k = 0; k < next; ++k) {
      const int64_t from = std::max(landings[k].sample, sample);
      const int64_t to =
          std::min(k + 1 < landings.size() ? landings[k + 1].sample : kTotal, sample + kStep);
      if (from >= to) continue;
      const int64_t need = landings[k].frame + (to - landings[k].sample);
      const StreamSet& set = streamer.set(landingSets[k]);
      ASSERT_TRUE(waitUntil([&] {
        for (const auto& ring : set.rings)
          if (std::min(ring->writeFrame.load(), ring->endFrame.load()) <
              std::min(need, ring->endFrame.load()))
            return false;
        return true;
      })) << "rings behind at sample "
          << sample << " for the landing at " << landings[k].sample;
    }
    sample += kStep;
    clock.setNanos(startNanos + (sample * 1'000'000'000 + 47'999) / 48'000);  // rounded up
    const int64_t cycles = sample / kBuffer;
    ASSERT_TRUE(waitUntil([&] { return device.cycles() >= cycles; }))
        << "sample " << sample << " cycles " << device.cycles();
  }
  device.stopIOProc(captureID);

  EXPECT_EQ(mismatches.load(), 0) << "first at sample " << firstMismatch.load();
  for (int s = 0; s < StemStreamer::setCount; ++s)
    for (const auto& ring : streamer.set(s).rings) EXPECT_EQ(ring->underrunFrames.load(), 0);
  const auto status = renderer.readStatus();
  EXPECT_EQ(status.chainFires, std::count_if(landings.begin(), landings.end(),
                                             [](const Landing& l) { return l.chain; }));
  EXPECT_TRUE(streamer.takeErrors().empty());
}

}  // namespace
}  // namespace tavrin
