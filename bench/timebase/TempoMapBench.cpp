// Tempo-map lookups are binary searches: a map of 2,000 tempo events must cost
// at most a few times a map of 20 (the ratio of the /2000 and /20 runs), and
// following a five-minute song block by block must be a sliver of its length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "TavrinCore/timebase/TempoMap.h"

namespace {

using tavrin::Meter;
using tavrin::MeterEvent;
using tavrin::TempoEvent;
using tavrin::TempoMap;

// `count` tempo events, every other one ramping, with a meter change every
// 16 bars; events spread over `lengthTicks`.
TempoMap rampedMap(int count, int64_t lengthTicks) {
  std::mt19937_64 random(42);
  std::vector<TempoEvent> tempo;
  const int64_t gap = std::max<int64_t>(lengthTicks / count, 1);
  for (int i = 0; i < count; ++i) {
    TempoEvent e{i * gap, 90 + static_cast<double>(random() % 600) / 10.0, std::nullopt,
                 std::nullopt};
    if (i % 2 == 1) {
      e.endBPM = 90 + static_cast<double>(random() % 600) / 10.0;
      if (i % 4 == 1) e.rampTicks = gap / 2;
    }
    tempo.push_back(e);
  }
  std::vector<MeterEvent> meter;
  for (int64_t bar = 0; bar * 3840 < lengthTicks; bar += 16)
    meter.push_back(MeterEvent{bar, (bar / 16) % 2 ? Meter{7, 8} : Meter{4, 4}});
  return TempoMap(tempo, meter);
}

std::vector<int64_t> probes(int64_t lengthTicks) {
  std::mt19937_64 random(7);
  std::vector<int64_t> ticks(4096);
  for (auto& t : ticks) t = static_cast<int64_t>(random() % static_cast<uint64_t>(lengthTicks));
  return ticks;
}

constexpr int64_t kLength = 2'000 * 3840;

void BM_SecondsAtTick(benchmark::State& state) {
  const TempoMap map = rampedMap(static_cast<int>(state.range(0)), kLength);
  const auto ticks = probes(kLength);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.seconds(ticks[i++ & 4095]));
  }
}
BENCHMARK(BM_SecondsAtTick)->Arg(20)->Arg(2000);

void BM_TickAtSeconds(benchmark::State& state) {
  const TempoMap map = rampedMap(static_cast<int>(state.range(0)), kLength);
  const auto ticks = probes(kLength);
  std::vector<double> seconds;
  for (int64_t t : ticks) seconds.push_back(map.seconds(t));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.tickAtSeconds(seconds[i++ & 4095]));
  }
}
BENCHMARK(BM_TickAtSeconds)->Arg(20)->Arg(2000);

// One tick(atFrame:) per 64-frame block of a five-minute song at 48 kHz, on a
// map of 2,000 ramped events packed into those five minutes. The counter
// "percentOfSong" is the sweep's cost as a share of the song's own length.
void BM_FiveMinuteSongSweep(benchmark::State& state) {
  constexpr double kRate = 48000;
  constexpr double kSongSeconds = 300;
  const int64_t songFrames = static_cast<int64_t>(kSongSeconds * kRate);
  const TempoMap map = rampedMap(2000, 600 * 3840);  // ~600 bars near 120 BPM
  double spent = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    int64_t sum = 0;
    for (int64_t frame = 0; frame < songFrames; frame += 64) sum += map.tickAtFrame(frame, kRate);
    benchmark::DoNotOptimize(sum);
    spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["blocks"] = static_cast<double>(songFrames / 64);
  state.counters["percentOfSong"] =
      100.0 * spent / static_cast<double>(state.iterations()) / kSongSeconds;
}
BENCHMARK(BM_FiveMinuteSongSweep)->Unit(benchmark::kMillisecond);

}  // namespace
