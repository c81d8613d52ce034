#pragma once

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "engine/QuietDevices.h"
#include "support/RealtimeGuard.h"
#include "support/TempDir.h"
#include "transport/RendererRig.h"
#include "transport/StemFiles.h"

namespace tavrin::test {

// 120 BPM 4/4 at 48 kHz: a bar is 2 s, 96,000 frames, 3,840 ticks.
constexpr int64_t kBarFrames = 96000;
constexpr int64_t kBarTicks = 3840;

// A song frame and the song (pulse stem k) that an output sample came from;
// frame -1 for silence.
struct Decoded {
  int song = -1;
  int64_t frame = -1;
};

// Pulse stems name their file frame and stem number in every sample (see
// StemFiles.h); channel 0 holds the positive value.
inline Decoded decodePulse(float sample) {
  const auto v = static_cast<int64_t>(std::llround(static_cast<double>(sample) * 8388608.0));
  if (v <= 0) return {};
  return {static_cast<int>((v - 1) / 1'000'003), (v - 1) % 1'000'003 - 1};
}

// An engine on an offline stereo output whose songs are folders of one pulse
// stem each (song k of `bars` bars), in a setlist of those folders; the stem
// reader is run by hand and the poll after every block.
struct ShowRig {
  TempDir dir;
  ManualHostClock clock{1'000'000'000};
  QuietDevices devices{clock};
  MainQueue queue{clock};
  std::shared_ptr<MultitrackEngine> engine;
  std::vector<std::filesystem::path> folders;

  explicit ShowRig(int songs = 1, int64_t bars = 8) {
    EngineOptions options;
    options.timeOfDay = [] { return std::string("00:00:00.000"); };
    options.manualStemReader = true;
    engine = MultitrackEngine::create(clock, queue, options);
    engine->graph().useOfflineOutput(kRate, 2);
    Setlist setlist;
    for (int k = 0; k < songs; ++k) {
      folders.push_back(dir / ("Song" + std::to_string(k)));
      std::filesystem::create_directories(folders.back());
      writePulseFile(folders.back() / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24,
                     kRate, 2, bars * kBarFrames, k);
      SetlistEntry entry;
      entry.path = folders.back().string();
      entry.title = "Song " + std::to_string(k + 1);
      setlist.entries.push_back(entry);
    }
    engine->songs().setSetlist(setlist);
  }

  Setlist& setlist() { return *const_cast<std::optional<Setlist>&>(engine->state().setlist); }

  // Installs `song` as entry `index`'s song.
  void install(Song song, int64_t index = 0) {
    engine->songs().installSong(std::move(song), folders[static_cast<size_t>(index)], index);
    engine->songs().runStemReader();
  }

  // Renders `frames` in host buffers of the given sizes (repeated), with
  // the stem reader and the poll after each; channel 0 decoded per sample.
  std::vector<Decoded> render(int64_t frames, const std::vector<int64_t>& sizes) {
    if (!runner) runner = std::make_unique<BlockRunner>(*engine->graph().audioGraph(), 2);
    std::vector<Decoded> decoded;
    std::vector<float> out;
    size_t next = 0;
    for (int64_t done = 0; done < frames;) {
      const int64_t n = std::min(sizes[next++ % sizes.size()], frames - done);
      out.clear();
      runner->run(n, out);
      for (int64_t i = 0; i < n; ++i)
        decoded.push_back(decodePulse(out[static_cast<size_t>(2 * i)]));
      done += n;
      engine->songs().runStemReader();
      engine->poller().poll();
    }
    return decoded;
  }

  bool logHas(const std::string& text) const {
    for (const auto& line : engine->log())
      if (line.substr(line.find("] ") + 2) == text) return true;
    return false;
  }
  bool logStartsWith(const std::string& text) const {
    for (const auto& line : engine->log())
      if (line.substr(line.find("] ") + 2).rfind(text, 0) == 0) return true;
    return false;
  }

  std::unique_ptr<BlockRunner> runner;
};

// A part of bars first...last (counted from 1).
inline SongPart part(const std::string& name, int64_t first, int64_t last) {
  SongPart p;
  p.id = Uuid::random();
  p.name = name;
  p.startTick = (first - 1) * kBarTicks;
  p.endTick = last * kBarTicks;
  return p;
}

}  // namespace tavrin::test
