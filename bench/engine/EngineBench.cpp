// The engine's poll against one bare status read, and the graph's render
// block against calling the renderer directly.
#include <benchmark/benchmark.h>

#include <vector>

#include "TavrinCore/engine/AudioGraph.h"
#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/platform/MainQueue.h"

namespace tavrin {
namespace {

void BM_StatusRead(benchmark::State& state) {
  TransportRenderer renderer(48000.0);
  for (auto _ : state) benchmark::DoNotOptimize(renderer.readStatus());
}
BENCHMARK(BM_StatusRead);

// Nothing changed since the last poll: the common case, 25 times a second.
void BM_PollUnchanged(benchmark::State& state) {
  ManualHostClock clock;
  MainQueue queue(clock);
  EngineOptions options;
  options.manualStemReader = true;
  auto engine = MultitrackEngine::create(clock, queue, options);
  engine->poller().poll();
  for (auto _ : state) benchmark::DoNotOptimize(engine->poller().poll());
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

void BM_RenderBlock(benchmark::State& state) {
  TransportRenderer renderer(48000.0);
  AudioGraph graph(renderer);
  std::vector<float> interleaved(kChannels * kFrames);
  audiodevice::AudioBuffer buffer{kChannels, static_cast<uint32_t>(interleaved.size() * 4),
                                  interleaved.data()};
  audiodevice::AudioBufferList list{1, &buffer};
  int64_t sample = 0;
  for (auto _ : state) {
    audiodevice::AudioTimeStamp time{static_cast<double>(sample),
                                     static_cast<uint64_t>(sample) * 20833, true};
    graph.process(nullptr, &list, time, kFrames);
    sample += kFrames;
  }
}
BENCHMARK(BM_RenderBlock);

}  // namespace
}  // namespace tavrin
