// Beat analysis speed. The uncached analysis (read, features, detect) of a
// 5-minute stereo 48 kHz stem next to aubiotrack on the same file, run as a
// child process in the same run; the feature computation next to the bare
// FFT executions of its frames; a detection with the onset cache next to one
// without. Ratios are reported as counters of the first benchmark of each
// pair (time of ours ÷ time of the reference).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TavrinCore/beats/BeatDetect.h"
#include "TavrinCore/beats/OnsetCache.h"
#include "TavrinCore/beats/OnsetFeatures.h"
#include "TavrinCore/platform/RealFft.h"
#include "tests/beats/GeneratedMusic.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin;
namespace BA = tavrin::BeatAnalysis;
using Clock = std::chrono::steady_clock;

fs::path folder() {
  static const fs::path path = [] {
    const fs::path p =
        fs::temp_directory_path() / ("tavrin-bench-beats-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return path;
}

const fs::path& stem() {
  static const fs::path path = [] {
    const fs::path p = folder() / "stems" / "drums.wav";
    test::BandLoop loop;
    loop.map = test::steadyMap(123);
    loop.seconds = 300;
    loop.sampleRate = 48000;
    loop.write(p);
    return p;
  }();
  return path;
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double uncached() {
  const auto start = Clock::now();
  const BA::Features f = BA::features(stem());
  benchmark::DoNotOptimize(BA::detect(f, 4));
  return seconds(Clock::now() - start);
}

double aubio() {
  const std::string command = "aubiotrack -i '" + stem().string() + "' > /dev/null 2>&1";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  benchmark::DoNotOptimize(status);
  return seconds(Clock::now() - start);
}

void BM_UncachedAnalysisVersusAubio(benchmark::State& state) {
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const double a = uncached();
    state.PauseTiming();
    theirs += aubio();
    state.ResumeTiming();
    ours += a;
  }
  state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
  state.counters["aubiotrack_s"] = theirs / static_cast<double>(state.iterations());
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_UncachedAnalysisVersusAubio)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FeaturesVersusBareFft(benchmark::State& state) {
  std::vector<float> samples(static_cast<size_t>(22050 * 60));
  uint32_t x = 9;
  for (auto& s : samples) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<float>(static_cast<int32_t>(x)) / 4.0e9f;
  }
  const auto fft = RealFft::make(2048);
  const size_t frames = samples.size() / 256 + 1;
  double ours = 0, bare = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(BA::features(samples));
    ours += seconds(Clock::now() - start);
    state.PauseTiming();
    start = Clock::now();
    for (size_t k = 0; k < frames; ++k) {
      fft->input()[k % 2048] = samples[k];
      fft->run();
    }
    benchmark::DoNotOptimize(fft->output()[3]);
    bare += seconds(Clock::now() - start);
    state.ResumeTiming();
  }
  state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_FeaturesVersusBareFft)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CachedVersusUncachedDetection(benchmark::State& state) {
  // The first call writes the cache.
  benchmark::DoNotOptimize(OnsetCache::features(stem(), folder()));
  double cached = 0, fresh = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(BA::detect(OnsetCache::features(stem(), folder()), 4));
    cached += seconds(Clock::now() - start);
    state.PauseTiming();
    fresh += uncached();
    state.ResumeTiming();
  }
  state.counters["speedup"] = cached > 0 ? fresh / cached : 0;
}
BENCHMARK(BM_CachedVersusUncachedDetection)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
