// One poll with the playback duties (status absorption, fired events, event
// stops, marker actions over the played window, loop passes) on a show-sized
// song, against the bare poll of an engine without a song, in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "TavrinCore/engine/AudioGraph.h"
#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/MainQueue.h"

namespace tavrin {
namespace {

void BM_PollBare(benchmark::State& state) {
  ManualHostClock clock;
  MainQueue queue(clock);
  EngineOptions options;
  options.manualStemReader = true;
  auto engine = MultitrackEngine::create(clock, queue, options);
  engine->poller().poll();
  for (auto _ : state) benchmark::DoNotOptimize(engine->poller().poll());
}
BENCHMARK(BM_PollBare);

// A 40-entry show, 48 stems, 2,000 markers (display switches, one every
// quarter beat), a vamp in force, the transport playing.
void BM_PollWithPlaybackDuties(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "tavrin-bench-poll";
  std::filesystem::create_directories(folder);
  std::vector<float> silence(2 * 4800, 0.0f);
  for (int k = 0; k < 48; ++k) {
    AudioFileWriter writer(folder / ("Stem" + std::to_string(100 + k) + ".wav"),
                           AudioContainer::wav, AudioSampleFormat::pcm24, 48000.0, 2);
    writer.writeInterleaved(silence.data(), 4800);
    writer.close();
  }
  ManualHostClock clock;
  MainQueue queue(clock);
  EngineOptions options;
  options.manualStemReader = true;
  auto engine = MultitrackEngine::create(clock, queue, options);
  engine->graph().useOfflineOutput(48000.0, 2);
  Setlist setlist;
  for (int i = 0; i < 40; ++i) {
    SetlistEntry entry;
    entry.path = folder.string();
    setlist.entries.push_back(entry);
  }
  engine->songs().setSetlist(setlist);
  Song song = Song::make(Uuid::random(), "Bench");
  for (int i = 0; i < 2000; ++i) {
    ActionMarker marker;
    marker.id = Uuid::random();
    marker.tick = 240 * i;
    marker.action.value = MarkerAction::Display{"", DisplayKind::chart};
    song.markers.push_back(marker);
  }
  SongPart part;
  part.id = Uuid::random();
  part.name = "Verse";
  part.endTick = 3840 * 8;
  song.parts.push_back(part);
  engine->songs().installSong(song, folder, 0);
  engine->songs().runStemReader();
  engine->loops().setVamp(part.id, std::nullopt, false);
  engine->transport().play(false);
  // One callback: the renderer plays from here on.
  std::vector<float> out(2 * 512);
  audiodevice::AudioBuffer buffer{2, static_cast<uint32_t>(out.size() * 4), out.data()};
  audiodevice::AudioBufferList list{1, &buffer};
  audiodevice::AudioTimeStamp time{0.0, 1, true};
  engine->graph().audioGraph()->process(nullptr, &list, time, 512);
  engine->poller().poll();
  for (auto _ : state) benchmark::DoNotOptimize(engine->poller().poll());
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PollWithPlaybackDuties);

}  // namespace
}  // namespace tavrin
