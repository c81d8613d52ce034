// The stem reader from disk: one reader topping up 48 kHz stereo WAV stems
// from the page cache next to a raw libsndfile loop over the same files; the
// conversion 44.1 → 48 kHz with its CAF write next to a one-shot conversion of
// the same samples; live-stretched blocks (ratio 1.05, +1 semitone) as the
// reader makes them. Counters: frames per second and the stems that rate
// carries in real time.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/transport/StemStreamer.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin;

constexpr double kRate = 48000;
constexpr int64_t kFrames = 48000 * 20;
constexpr int kFiles = 8;

fs::path folder() {
  static const fs::path path = [] {
    const fs::path p =
        fs::temp_directory_path() / ("tavrin-bench-stems-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return path;
}

void writeStem(const fs::path& path, double rate, int64_t frames) {
  if (fs::exists(path)) return;
  AudioFileWriter writer(path,
                         path.extension() == ".wav" ? AudioContainer::wav : AudioContainer::caf,
                         AudioSampleFormat::pcm24, rate, 2);
  std::vector<float> block(2 * 4800);
  uint32_t x = 7;
  for (int64_t at = 0; at < frames; at += 4800) {
    const int64_t n = std::min<int64_t>(4800, frames - at);
    for (int64_t j = 0; j < n; ++j) {
      x = x * 1664525u + 1013904223u;
      const float noise = static_cast<float>(static_cast<int32_t>(x)) / 4.0e10f;
      const float s = 0.3f * static_cast<float>(std::sin(2 * M_PI * 220 * double(at + j) / rate));
      block[static_cast<size_t>(2 * j)] = s + noise;
      block[static_cast<size_t>(2 * j + 1)] = s - noise;
    }
    writer.writeInterleaved(block.data(), n);
  }
  writer.close();
}

const std::vector<fs::path>& stems() {
  static const std::vector<fs::path> list = [] {
    std::vector<fs::path> out;
    for (int i = 0; i < kFiles; ++i) {
      out.push_back(folder() / ("Stem" + std::to_string(i) + ".wav"));
      writeStem(out.back(), kRate, kFrames);
    }
    return out;
  }();
  return list;
}

void stemCounters(benchmark::State& state, int64_t frames) {
  state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  // Stems one thread carries in real time at this rate.
  state.counters["stems_realtime"] =
      benchmark::Counter(double(frames) / kRate, benchmark::Counter::kIsRate);
}

// The reader: every file into its ring block by block, the ring drained as
// the renderer would.
void ReaderTopUp(benchmark::State& state) {
  std::vector<StemSource> sources;
  for (const auto& path : stems()) {
    StemSource s;
    s.file = std::make_shared<StemFile>(path);
    sources.push_back(std::move(s));
  }
  StemStreamer streamer(kRate);
  std::vector<std::unique_ptr<TrackRing>> rings;
  for (size_t i = 0; i < sources.size(); ++i)
    rings.push_back(std::make_unique<TrackRing>(streamer.ringCapacity));
  int64_t frames = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < sources.size(); ++i) {
      TrackRing& ring = *rings[i];
      ring.reset(0, kFrames, 2);
      while (streamer.readChunk(ring, sources[i])) ring.readFrame.store(ring.writeFrame.load());
      frames += ring.writeFrame.load();
    }
  }
  stemCounters(state, frames);
}
BENCHMARK(ReaderTopUp)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// The floor: libsndfile's own interleaved reads of the same files.
void RawSndfileLoop(benchmark::State& state) {
  std::vector<float> buffer(16384 * 2);
  int64_t frames = 0;
  for (auto _ : state) {
    for (const auto& path : stems()) {
      SF_INFO info{};
      SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
      for (sf_count_t got; (got = sf_readf_float(file, buffer.data(), 16384)) > 0;) frames += got;
      benchmark::DoNotOptimize(buffer.data());
      sf_close(file);
    }
  }
  stemCounters(state, frames);
}
BENCHMARK(RawSndfileLoop)->MinTime(2.0)->Unit(benchmark::kMillisecond);

const fs::path& source441() {
  static const fs::path path = [] {
    const fs::path p = folder() / "Source441.caf";
    writeStem(p, 44100, 44100 * 20);
    return p;
  }();
  return path;
}

void ConvertToCaf(benchmark::State& state) {
  const fs::path out = folder() / "converted";
  for (auto _ : state) {
    fs::remove_all(out);
    fs::create_directories(out);
    benchmark::DoNotOptimize(StemStreamer::convertedFile(source441(), kRate, out));
  }
  state.counters["x_realtime"] =
      benchmark::Counter(20.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ConvertToCaf)->MinTime(2.0)->Unit(benchmark::kMillisecond);

void OneShotVHQ(benchmark::State& state) {
  AudioFileReader reader(source441());
  const int64_t n = reader.format().frames;
  std::vector<float> planes[2] = {std::vector<float>(size_t(n)), std::vector<float>(size_t(n))};
  float* pointers[2] = {planes[0].data(), planes[1].data()};
  reader.read(0, pointers, n);
  std::vector<float> out(size_t(n * 48000 / 44100 + 64));
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  for (auto _ : state) {
    for (int c = 0; c < 2; ++c) {
      size_t made = 0;
      soxr_oneshot(44100, kRate, 1, planes[c].data(), size_t(n), nullptr, out.data(), out.size(),
                   &made, &io, &quality, nullptr);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(20.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(OneShotVHQ)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// Live-stretched blocks of one stereo stem as the reader makes them.
void LiveStretchedStem(benchmark::State& state) {
  StemSource source;
  source.file = std::make_shared<StemFile>(stems()[0]);
  source.live = LiveSpec{1.05, 1.0, {}, {}};
  StemStreamer streamer(kRate);
  TrackRing ring(streamer.ringCapacity);
  const int64_t end = StemStreamer::conformedMaterialEnd(source);
  ring.reset(0, end, 2);
  int64_t frames = 0;
  for (auto _ : state) {
    if (ring.writeFrame.load() >= end) ring.reset(0, end, 2);
    const int64_t before = ring.writeFrame.load();
    streamer.readChunk(ring, source);
    ring.readFrame.store(ring.writeFrame.load());
    frames += ring.writeFrame.load() - before;
  }
  stemCounters(state, frames);
}
BENCHMARK(LiveStretchedStem)->MinTime(3.0)->Unit(benchmark::kMillisecond);

}  // namespace
