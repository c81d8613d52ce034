// A cold launch up to the first buffer on an offline output: making the
// engine (with its device and MIDI listing), opening the show (setlist and
// song read, stems staged) and the first 512-frame buffer after play. Each
// phase is reported as a share of the whole.
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/shell/DemoShow.h"
#include "TavrinCore/shell/EngineShowFiles.h"

namespace tavrin {

namespace {

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ColdLaunchToFirstBuffer(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "tavrin-bench-launch";
  std::filesystem::remove_all(folder);
  const auto show = DemoShow::write(folder, 2.0);
  double create = 0, open = 0, first = 0;
  std::vector<float> buffer(512 * 2);
  for (auto _ : state) {
    ManualHostClock clock(1'000'000'000);
    MainQueue queue(clock);
    EngineOptions options;
    options.manualStemReader = true;
    auto start = std::chrono::steady_clock::now();
    auto engine = MultitrackEngine::create(clock, queue, options);
    engine->graph().useOfflineOutput(48000.0, 2);
    create += since(start);

    start = std::chrono::steady_clock::now();
    app::EngineShowFiles files;
    files.engine = engine;
    files.open(show);
    engine->songs().runStemReader();
    open += since(start);

    start = std::chrono::steady_clock::now();
    engine->transport().play(false);
    audiodevice::AudioBuffer out{2, static_cast<uint32_t>(buffer.size() * 4), buffer.data()};
    audiodevice::AudioBufferList list{1, &out};
    audiodevice::AudioTimeStamp time;
    time.hostTimeValid = true;
    engine->graph().audioGraph()->process(nullptr, &list, time, 512);
    first += since(start);
    benchmark::DoNotOptimize(buffer.data());
  }
  const double whole = create + open + first;
  state.counters["engine%"] = 100.0 * create / whole;
  state.counters["showOpen%"] = 100.0 * open / whole;
  state.counters["firstBuffer%"] = 100.0 * first / whole;
  std::filesystem::remove_all(folder);
}
BENCHMARK(ColdLaunchToFirstBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace tavrin
