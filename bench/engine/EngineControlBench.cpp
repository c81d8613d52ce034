// The rig clock against the bare poll it runs, and taking the meters against
// the same number of plain atomic loads.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <vector>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/platform/MainQueue.h"

namespace tavrin {
namespace {

std::shared_ptr<MultitrackEngine> quietEngine(ManualHostClock& clock, MainQueue& queue) {
  EngineOptions options;
  options.manualStemReader = true;
  options.timeOfDay = [] { return std::string("00:00:00.000"); };
  return MultitrackEngine::create(clock, queue, options);
}

// A loaded song of 256 stems, one track each, without files to stream.
void putWideSong(MultitrackEngine& engine, size_t slots) {
  auto loaded = std::make_shared<LoadedSong>();
  loaded->song = Song::make(Uuid::random(), "Wide");
  for (size_t i = 0; i < slots; ++i) {
    AudioFileRef audio;
    audio.path = fmt::format("T{:03}.wav", i);
    const Track track = Track::make(Uuid::random(), audio.path, audio);
    loaded->song.tracks.push_back(TrackNode::track(track));
    TrackInfo info;
    info.id = static_cast<int64_t>(i);
    info.trackID = track.id;
    info.name = audio.path;
    info.url = "/show/song/" + audio.path;
    loaded->infos.push_back(info);
  }
  loaded->longestFrames = 480000;
  loaded->program = std::make_shared<StemProgram>(7, slots);
  engine.context().current = loaded;
  engine.context().state.song = loaded->song;
  engine.context().state.outputSampleRate = 48000.0;
}

void BM_PollBare(benchmark::State& state) {
  ManualHostClock clock;
  MainQueue queue(clock);
  auto engine = quietEngine(clock, queue);
  putWideSong(*engine, 8);
  engine->poller().poll();
  for (auto _ : state) benchmark::DoNotOptimize(engine->poller().poll());
}
BENCHMARK(BM_PollBare);

void BM_RigClock(benchmark::State& state) {
  ManualHostClock clock;
  MainQueue queue(clock);
  auto engine = quietEngine(clock, queue);
  putWideSong(*engine, 8);
  engine->poller().poll();
  for (auto _ : state) benchmark::DoNotOptimize(engine->rig().rigClock());
}
BENCHMARK(BM_RigClock);

constexpr size_t kSlots = 256;
constexpr size_t kBuses = 16;
constexpr size_t kOutputs = 64;

// The same peak stores the take reads (the song's slots, the outputs) and 16
// more for the FX buses, each loaded once.
void BM_PlainPeakLoads(benchmark::State& state) {
  ManualHostClock clock;
  MainQueue queue(clock);
  auto engine = quietEngine(clock, queue);
  putWideSong(*engine, kSlots);
  std::vector<const AtomicFloat*> peaks;
  for (const auto& peak : engine->context().current->program->peaks) peaks.push_back(peak.get());
  std::vector<AtomicFloat> buses(kBuses);
  for (const auto& bus : buses) peaks.push_back(&bus);
  for (size_t c = 0; c < kOutputs; ++c) peaks.push_back(&engine->renderer().outputPeaks[c]);
  for (auto _ : state) {
    float sum = 0;
    for (const AtomicFloat* peak : peaks) sum += peak->load();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainPeakLoads);

// Arg 0: silence (nothing to reset); arg 1: every peak raised since the last take.
void BM_TakeMeterLevels(benchmark::State& state) {
  ManualHostClock clock;
  MainQueue queue(clock);
  auto engine = quietEngine(clock, queue);
  putWideSong(*engine, kSlots);
  engine->context().state.graphOutputChannels = static_cast<int64_t>(kOutputs);
  auto& mix = engine->mix();
  StemProgram& program = *engine->context().current->program;
  EngineMix::MeterLevels levels;
  mix.takeMeterLevels(levels);
  const bool loud = state.range(0) != 0;
  for (auto _ : state) {
    if (loud) {
      state.PauseTiming();
      for (auto& peak : program.peaks) peak->store(0.5f);
      for (auto& peak : engine->renderer().outputPeaks) peak.store(0.5f);
      state.ResumeTiming();
    }
    mix.takeMeterLevels(levels);
    benchmark::DoNotOptimize(levels.outputs.data());
  }
}
BENCHMARK(BM_TakeMeterLevels)->Arg(0)->Arg(1);

}  // namespace
}  // namespace tavrin
