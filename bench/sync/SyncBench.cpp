// Sync in and out against their references:
// - LTCDecoder.feed and libltc's ltc_decoder_write_float on the same hour of
//   25 fps LTC (ratio ours / theirs, target at most 1);
// - LTCSynth.render and std::fill of the same buffer (target at most 2);
// - the sync-out scheduler over a 1,000-segment tempo map as a share of a
//   32-frame block at 48 kHz (counter "blockPercent", target below 0.3);
// - the LTC export against sf_write_short of zeros to the same disk (ratio
//   ours / theirs in time, target at most 1.25, i.e. throughput at least 0.8).
#include <ltc.h>
#include <sndfile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "TavrinCore/ltcexport/LTCExport.h"
#include "TavrinCore/sync/LTCDecoder.h"
#include "TavrinCore/sync/LTCSynth.h"
#include "TavrinCore/transport/SyncOutScheduler.h"

namespace {

using namespace tavrin;

constexpr double kRate = 48000.0;

// One hour of 25 fps LTC, made once.
const std::vector<float>& hourOfLTC() {
  static const std::vector<float> wave = [] {
    std::vector<float> out(static_cast<size_t>(kRate * 3600));
    LTCSynth synth;
    synth.configure({TimecodeRate::fps25, 90000}, kRate, 0);
    synth.render(0, static_cast<int64_t>(out.size()), 0.5f, out.data());
    return out;
  }();
  return wave;
}

void BM_LTCDecoderFeed(benchmark::State& state) {
  const auto& wave = hourOfLTC();
  for (auto _ : state) {
    tavrin::LTCDecoder decoder;
    decoder.configure(TimecodeRate::fps25, kRate);
    int64_t frames = 0;
    for (size_t at = 0; at < wave.size(); at += 1024) {
      const auto n = static_cast<int64_t>(std::min<size_t>(1024, wave.size() - at));
      decoder.feed(wave.data() + at, n, static_cast<int64_t>(at));
      frames += decoder.outputCount();
      decoder.clearOutput();
    }
    benchmark::DoNotOptimize(frames);
  }
}
BENCHMARK(BM_LTCDecoderFeed)->Unit(benchmark::kMillisecond);

void BM_LibltcDecoderWriteFloat(benchmark::State& state) {
  std::vector<float> wave = hourOfLTC();  // libltc takes a mutable buffer
  for (auto _ : state) {
    ::LTCDecoder* decoder = ltc_decoder_create(1920, 32);
    int64_t frames = 0;
    LTCFrameExt frame;
    for (size_t at = 0; at < wave.size(); at += 1024) {
      const size_t n = std::min<size_t>(1024, wave.size() - at);
      ltc_decoder_write_float(decoder, wave.data() + at, n, static_cast<ltc_off_t>(at));
      while (ltc_decoder_read(decoder, &frame)) ++frames;
    }
    ltc_decoder_free(decoder);
    benchmark::DoNotOptimize(frames);
  }
}
BENCHMARK(BM_LibltcDecoderWriteFloat)->Unit(benchmark::kMillisecond);

void BM_LTCSynthRender(benchmark::State& state) {
  std::vector<float> block(512);
  // Held as the renderer holds it: inside a long-lived object on the heap.
  auto held = std::make_unique<LTCSynth>();
  LTCSynth& synth = *held;
  synth.configure({TimecodeRate::fps30, 108000}, kRate, 0);
  int64_t at = 0;
  for (auto _ : state) {
    synth.render(at, 512, 0.5f, block.data());
    at += 512;
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LTCSynthRender);

void BM_FillReference(benchmark::State& state) {
  std::vector<float> block(512);
  float v = 0.5f;
  for (auto _ : state) {
    std::fill(block.begin(), block.end(), v);
    v = -v;
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillReference);

TempoMap thousandSegments() {
  std::vector<TempoEvent> tempo;
  for (int i = 0; i < 1000; ++i)
    tempo.push_back({static_cast<int64_t>(i) * 3840, 90.0 + (i % 60), std::nullopt, std::nullopt});
  return TempoMap(tempo, {{0, Meter::common()}});
}

void BM_SchedulerBlock(benchmark::State& state) {
  const TempoMap map = thousandSegments();
  // Deep inside the map, where the lookups bisect the most.
  const double start = map.seconds(int64_t{3840 * 700});
  SyncOutScheduler scheduler({kRate, true, start, 0, &map, TimecodeDomain::defaultDomain(), 1},
                             {true, 0.0, true, 0.0});
  SyncEventBuffer<512> buffer;
  int64_t at = 0;
  for (auto _ : state) {
    buffer.clear();
    scheduler.render(at, at + 32, buffer);
    at += 32;
    benchmark::DoNotOptimize(buffer.count);
  }
  state.counters["blockPercent"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * (32.0 / kRate) / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SchedulerBlock);

std::filesystem::path benchFolder() {
  const auto folder = std::filesystem::temp_directory_path() / "tavrin-bench-sync";
  std::filesystem::create_directories(folder);
  return folder;
}

constexpr double kExportSeconds = 600;

void BM_LTCExportWrite(benchmark::State& state) {
  const auto folder = benchFolder();
  const LTCExport::File file{"bench.wav",
                             {{0, {TimecodeRate::fps25, 90000}, 0, kExportSeconds, 0}}};
  for (auto _ : state) LTCExport::write(file, folder, kRate, -6);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LTCExportWrite)->Unit(benchmark::kMillisecond);

void BM_SndfileZerosReference(benchmark::State& state) {
  const auto folder = benchFolder();
  const std::string path = (folder / "zeros.wav").string();
  std::vector<short> zeros(65536, 0);
  for (auto _ : state) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(kRate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    auto left = static_cast<int64_t>(kRate * kExportSeconds);
    while (left > 0) {
      const auto n = std::min<int64_t>(left, 65536);
      sf_write_short(f, zeros.data(), n);
      left -= n;
    }
    sf_close(f);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SndfileZerosReference)->Unit(benchmark::kMillisecond);

}  // namespace
