#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/song/SongFile.h"
#include "engine/QuietDevices.h"
#include "support/TempDir.h"
#include "transport/RendererRig.h"
#include "transport/StemFiles.h"

namespace tavrin::test {

// An engine on an 8-channel offline output at 48 kHz whose stem reader runs
// by hand, with song folders of pulse stems written into a temporary folder;
// backups with no throttle and a manual clock.
struct SongRig {
  static constexpr uint32_t channels = 8;

  TempDir dir;
  ManualHostClock clock{1'000'000'000};
  QuietDevices devices{clock};
  MainQueue queue{clock};
  ManualClock wallClock{ManualClock::TimePoint{} + std::chrono::hours(24 * 365 * 50)};
  std::shared_ptr<MultitrackEngine> engine;

  SongRig() {
    EngineOptions options;
    options.timeOfDay = [] { return std::string("00:00:00.000"); };
    options.manualStemReader = true;
    engine = MultitrackEngine::create(clock, queue, options);
    engine->graph().useOfflineOutput(kRate, channels);
    engine->songs().setBackups(std::make_unique<BackupStore>(0.0, 50, wallClock, TimeZone::utc()));
  }

  // A stereo pulse stem `k` of `frames` frames at `rate` in the folder.
  static AudioFileRef stem(const std::filesystem::path& folder, const std::string& name, int k,
                           int64_t frames, double rate = kRate, int fileChannels = 2) {
    writePulseFile(folder / name, AudioContainer::wav, AudioSampleFormat::pcm24, rate, fileChannels,
                   frames, k);
    return AudioFileRef{name, rate, frames, fileChannels};
  }

  // A song folder "<name>" holding the song file "<name>.zuvoror".
  std::filesystem::path songFolder(const Song& song) {
    const std::filesystem::path folder = dir / song.name;
    std::filesystem::create_directories(folder);
    SongFile::save(song, folder / (song.name + ".zuvoror"));
    return folder;
  }

  // A song with one track per given stem, written to its folder.
  std::filesystem::path writeSong(Song& song, const std::vector<Track>& tracks) {
    for (const auto& track : tracks) song.tracks.push_back(TrackNode::track(track));
    return songFolder(song);
  }

  // A song "<name>" in its own folder with one stereo pulse stem "Drums"
  // (stem `k`, `frames` long), written to its song file.
  std::pair<Song, std::filesystem::path> drumSong(const std::string& name, int k = 0,
                                                  int64_t frames = 4800) {
    Song song = Song::make(Uuid::random(), name);
    const std::filesystem::path folder = dir / name;
    std::filesystem::create_directories(folder);
    writeSong(song, {Track::make(Uuid::random(), "Drums", stem(folder, "drums.wav", k, frames))});
    return {song, folder};
  }

  void install(const Song& song, const std::filesystem::path& folder,
               std::optional<int64_t> entry = std::nullopt) {
    engine->songs().install(song, folder, folder / (song.name + ".zuvoror"), 0, entry, std::nullopt,
                            false, TempoMatch::none());
  }

  Planar render(const std::vector<int64_t>& blocks) {
    if (!runner) runner = std::make_unique<BlockRunner>(*engine->graph().audioGraph(), channels);
    engine->songs().runStemReader();
    std::vector<float> out;
    for (int64_t frames : blocks) {
      runner->run(frames, out);
      engine->songs().runStemReader();
    }
    return deinterleave(out, channels);
  }

  std::vector<std::string> messages() const {
    std::vector<std::string> lines;
    for (const auto& line : engine->log()) lines.push_back(line.substr(line.find("] ") + 2));
    return lines;
  }
  bool logHas(const std::string& text) const {
    for (const auto& line : messages())
      if (line == text) return true;
    return false;
  }

  std::unique_ptr<BlockRunner> runner;
};

}  // namespace tavrin::test
