#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/midi/LoopbackMIDI.h"
#include "engine/QuietDevices.h"
#include "support/TempDir.h"
#include "transport/RendererRig.h"
#include "transport/StemFiles.h"

namespace tavrin::test {

inline std::string logMessage(const std::string& line) {
  return line.substr(line.find("] ") + 2);
}

// The log lines without their time stamps.
inline std::vector<std::string> logMessages(const MultitrackEngine& engine) {
  std::vector<std::string> lines;
  for (const auto& line : engine.log()) lines.push_back(logMessage(line));
  return lines;
}

inline bool logHas(const MultitrackEngine& engine, const std::string& text) {
  for (const auto& line : engine.log())
    if (logMessage(line) == text) return true;
  return false;
}

// A stereo sine stem at a peak level.
inline void writeSineFile(const std::filesystem::path& path, double rate, int64_t frames,
                          float peak) {
  AudioFileWriter writer(path, AudioContainer::wav, AudioSampleFormat::float32, rate, 2);
  std::vector<float> block(static_cast<size_t>(frames * 2));
  for (int64_t f = 0; f < frames; ++f) {
    // A quarter-period phase puts the crest exactly on samples.
    const auto v = static_cast<float>(
        peak * std::sin(2.0 * M_PI * static_cast<double>(f) / 48.0 + M_PI / 2.0));
    block[static_cast<size_t>(2 * f)] = v;
    block[static_cast<size_t>(2 * f + 1)] = v;
  }
  writer.writeInterleaved(block.data(), frames);
  writer.close();
}

// A machine whose MIDI cannot be set up.
class NoMIDISystem final : public MIDISystem {
 public:
  explicit NoMIDISystem(const HostClock& clock) : clock_(clock) {}
  std::unique_ptr<MIDIClient> createClient(const std::string&, SetupChanged) override {
    throw Error("no MIDI here");
  }
  std::vector<MIDIEndpointInfo> endpoints() const override { return {}; }
  const HostClock& clock() const override { return clock_; }

 private:
  const HostClock& clock_;
};

// An engine on an offline 48 kHz output of `channels` channels whose current
// song plays the stems written into its folder, one track per stem (file
// names in order), routed as given; the stem reader runs by hand.
struct ControlRig {
  struct Stem {
    std::string file;
    OutputRouting routing = OutputRouting::inherit();
  };

  TempDir dir;
  ManualHostClock clock{1'000'000'000};
  QuietDevices devices{clock};
  MainQueue queue{clock};
  LoopbackMIDISystem midi{clock};
  NoMIDISystem noMIDI{clock};
  std::shared_ptr<MultitrackEngine> engine;
  uint32_t channels;
  std::vector<Uuid> trackIDs;

  explicit ControlRig(uint32_t deviceChannels = 8, bool withMIDI = true)
      : channels(deviceChannels) {
    EngineOptions options;
    options.midi = withMIDI ? static_cast<MIDISystem*>(&midi) : &noMIDI;
    options.timeOfDay = [] { return std::string("00:00:00.000"); };
    options.manualStemReader = true;
    engine = MultitrackEngine::create(clock, queue, options);
    engine->graph().useOfflineOutput(kRate, deviceChannels);
  }
  ~ControlRig() { engine.reset(); }
  ControlRig(const ControlRig&) = delete;
  ControlRig& operator=(const ControlRig&) = delete;

  // Installs the song over the stems already written into the folder.
  void install(const std::vector<Stem>& stems, Song song = Song::make(Uuid::random(), "Song"),
               std::optional<int64_t> entry = 0) {
    for (const auto& stem : stems) {
      const Uuid id = Uuid::random();
      trackIDs.push_back(id);
      AudioFileRef audio;
      audio.path = stem.file;
      audio.sampleRate = kRate;
      audio.channels = 2;
      song.tracks.push_back(
          TrackNode::track(Track::make(id, stem.file, audio, false, false, 0, stem.routing)));
    }
    engine->songs().installSong(song, dir.path(), entry);
    engine->mix().refreshMix();
    engine->songs().runStemReader();
  }

  // Renders blocks through the engine's graph, the stem reader topping the
  // rings up between blocks; planar output per channel.
  Planar render(const std::vector<int64_t>& blocks) {
    if (!engine->graph().isEngineRunning()) engine->graph().startEngine();
    if (!runner) runner = std::make_unique<BlockRunner>(*engine->graph().audioGraph(), channels);
    std::vector<float> out;
    for (int64_t frames : blocks) {
      runner->run(frames, out);
      engine->songs().runStemReader();
    }
    return deinterleave(out, channels);
  }

  std::unique_ptr<BlockRunner> runner;
};

}  // namespace tavrin::test
