#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/platform/midi/LoopbackMIDI.h"
#include "engine/QuietDevices.h"
#include "guide/FakeSpeaker.h"
#include "support/TempDir.h"
#include "transport/RendererRig.h"
#include "transport/StemFiles.h"

namespace tavrin::test {

// An engine for what the band is told: an offline output of a chosen width,
// a speaker whose words are known (synchronous unless asked otherwise), the
// in-process MIDI system, and a song of one 4 s pulse stem put on stage.
struct StageRig {
  static constexpr int64_t songFrames = 192000;

  TempDir dir;
  ManualHostClock clock{1'000'000'000};
  QuietDevices devices{clock};
  MainQueue queue{clock};
  LoopbackMIDISystem midi{clock};
  std::shared_ptr<FakeSpeaker> speaker = std::make_shared<FakeSpeaker>();
  std::shared_ptr<MultitrackEngine> engine;
  uint32_t channels;

  explicit StageRig(uint32_t deviceChannels = 8, bool synchronousSpeech = true)
      : channels(deviceChannels) {
    writePulseFile(dir / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24, kRate, 2,
                   songFrames, 0);
    EngineOptions options;
    options.timeOfDay = [] { return std::string("00:00:00.000"); };
    options.stageMessageSequence = 1000u;
    options.manualStemReader = true;
    options.midi = &midi;
    options.guideSpeaker = speaker;
    options.guideSynchronous = synchronousSpeech;
    engine = MultitrackEngine::create(clock, queue, options);
    engine->graph().useOfflineOutput(kRate, deviceChannels);
  }

  ~StageRig() { engine.reset(); }

  void install(Song song, std::optional<int64_t> entry = std::nullopt) {
    engine->songs().installSong(std::move(song), dir.path(), entry);
    engine->songs().runStemReader();
  }

  // Renders `frames` through the engine's graph (the realtime guard watches
  // every block) in blocks of `block`, the stem reader between blocks;
  // planar output per channel.
  Planar render(int64_t frames, int64_t block = 512) {
    if (!runner) runner = std::make_unique<BlockRunner>(*engine->graph().audioGraph(), channels);
    std::vector<float> out;
    for (int64_t done = 0; done < frames; done += block) {
      runner->run(std::min(block, frames - done), out);
      engine->songs().runStemReader();
    }
    return deinterleave(out, channels);
  }

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& line : engine->log()) out.push_back(line.substr(line.find("] ") + 2));
    return out;
  }
  bool logHas(const std::string& text) const {
    for (const auto& m : messages())
      if (m == text) return true;
    return false;
  }

  std::unique_ptr<BlockRunner> runner;
};

}  // namespace tavrin::test
