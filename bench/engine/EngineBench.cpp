// The engine's poll against one bare status read, and the graph's render
// block against calling the renderer directly.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TavrinCore/engine/AudioGraph.h"
#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/MainQueue.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

void BM_StatusRead(benchmark::State& state) {
  TransportRenderer renderer(48000.0);
  for (auto _ : state) benchmark::DoNotOptimize(renderer.readStatus());
}
BENCHMARK(BM_StatusRead);

// A song of 64 short mono stems and 200 markers, in a fresh folder.
fs::path writeSong() {
  const fs::path folder =
      fs::temp_directory_path() / ("tavrin-bench-poll-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::vector<int32_t> samples(4800, 0);
  for (int t = 0; t < 64; ++t) {
    AudioFileWriter writer(folder / ("Stem" + std::to_string(100 + t) + ".wav"),
                           AudioContainer::wav, AudioSampleFormat::pcm24, 48000.0, 1);
    writer.writeInt24(samples.data(), static_cast<int64_t>(samples.size()));
  }
  return folder;
}

// Nothing changed since the last poll: the common case, 25 times a second,
// with a song of 64 tracks and 200 markers on stage.
void BM_PollUnchanged(benchmark::State& state) {
  const fs::path folder = writeSong();
  ManualHostClock clock;
  MainQueue queue(clock);
  EngineOptions options;
  options.manualStemReader = true;
  auto engine = MultitrackEngine::create(clock, queue, options);
  Song song = Song::make(Uuid::random(), "Bench");
  for (int m = 0; m < 200; ++m) {
    ActionMarker marker;
    marker.id = Uuid::random();
    marker.tick = m * 960;
    marker.name = "M" + std::to_string(m);
    song.markers.push_back(marker);
  }
  engine->songs().installSong(song, folder);
  engine->songs().runStemReader();
  engine->poller().poll();
  for (auto _ : state) benchmark::DoNotOptimize(engine->poller().poll());
  engine.reset();
  fs::remove_all(folder);
}
BENCHMARK(BM_PollUnchanged);

constexpr int kChannels = 64;
constexpr int64_t kFrames = 64;

void BM_RendererDirect(benchmark::State& state) {
  TransportRenderer renderer(48000.0);
  std::vector<float> planes(kChannels * kFrames);
  std::vector<float*> table;
  for (int c = 0; c < kChannels; ++c) table.push_back(planes.data() + c * kFrames);
  int64_t sample = 0;
  for (auto _ : state) {
    renderer.render(sample, static_cast<uint64_t>(sample) * 20833, kFrames, table.data(),
                    kChannels);
    sample += kFrames;
  }
}
BENCHMARK(BM_RendererDirect);

// The graph's procedure, once per iteration, on consecutive buffers.
void runBlocks(benchmark::State& state, AudioGraph& graph, audiodevice::AudioBufferList& list) {
  int64_t sample = 0;
  for (auto _ : state) {
    audiodevice::AudioTimeStamp time{static_cast<double>(sample),
                                     static_cast<uint64_t>(sample) * 20833, true};
    graph.process(nullptr, &list, time, kFrames);
    sample += kFrames;
  }
}

// A device that hands one buffer per channel: the renderer writes into them.
void BM_RenderBlock(benchmark::State& state) {
  TransportRenderer renderer(48000.0);
  AudioGraph graph(renderer, kChannels);
  std::vector<float> planes(kChannels * kFrames);
  std::vector<audiodevice::AudioBuffer> buffers;
  for (int c = 0; c < kChannels; ++c)
    buffers.push_back({1, static_cast<uint32_t>(kFrames * 4), planes.data() + c * kFrames});
  audiodevice::AudioBufferList list{kChannels, buffers.data()};
  runBlocks(state, graph, list);
}
BENCHMARK(BM_RenderBlock);

// One interleaved stream of 64 channels: the renderer's planes are added in.
void BM_RenderBlockInterleaved(benchmark::State& state) {
  TransportRenderer renderer(48000.0);
  AudioGraph graph(renderer, kChannels);
  std::vector<float> interleaved(kChannels * kFrames);
  audiodevice::AudioBuffer buffer{kChannels, static_cast<uint32_t>(interleaved.size() * 4),
                                  interleaved.data()};
  audiodevice::AudioBufferList list{1, &buffer};
  runBlocks(state, graph, list);
}
BENCHMARK(BM_RenderBlockInterleaved);

}  // namespace
}  // namespace tavrin
