// Offline warp renders: a minute of a stereo stem at ratio 1.05 and +1
// semitone through WarpEngine (file reading and writing included) next to
// raw Rubber Band R3 with the same options on the same samples in memory;
// and a 16-stem song prepared through the render queue next to one stem's
// render, to show how far the side-by-side renders scale.
#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/WorkerPool.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/warp/WarpCache.h"
#include "TavrinCore/warp/render/WarpEngine.h"
#include "TavrinCore/warp/render/WarpRenderQueue.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

constexpr double kRate = 48000;
constexpr double kRatio = 1.05;
constexpr double kSemitones = 1;

// Chords of partials with a little noise, so the stretcher has real work in
// every bin.
std::vector<float> stemPlane(int64_t frames, int channel) {
  std::vector<float> plane(static_cast<size_t>(frames));
  uint32_t x = 1;
  for (int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double s = 0;
    for (int k = 1; k <= 6; ++k) s += std::sin(2 * M_PI * 110 * k * t * (1 + 0.001 * k)) / k;
    x = x * 1664525u + 1013904223u;
    const float n = static_cast<float>(static_cast<int32_t>(x)) / 2.0e10f;
    plane[static_cast<size_t>(i)] = static_cast<float>(0.2 * s) + (channel == 0 ? n : -n);
  }
  return plane;
}

struct Stem {
  explicit Stem(double seconds) : frames(static_cast<int64_t>(seconds * kRate)) {
    planes[0] = stemPlane(frames, 0);
    planes[1] = stemPlane(frames, 1);
  }
  int64_t frames;
  std::vector<float> planes[2];
};

const Stem& minute() {
  static const Stem s(60);
  return s;
}

fs::path benchFolder() {
  const fs::path folder = fs::temp_directory_path() / "tavrin-warp-bench";
  fs::create_directories(folder);
  return folder;
}

void writeStem(const fs::path& path, const Stem& stem) {
  if (fs::exists(path)) return;
  AudioFileWriter writer(path, AudioContainer::wav, AudioSampleFormat::float32, kRate, 2);
  const float* planes[2] = {stem.planes[0].data(), stem.planes[1].data()};
  writer.writePlanes(planes, stem.frames);
  writer.close();
}

void setRealTimeFactor(benchmark::State& state, double seconds) {
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

// Raw R3 as the offline stretcher sets it up: realtime mode, finer engine,
// high pitch consistency, formants kept (the 8 kHz tonality limit at 48 kHz).
void BM_RawR3Minute(benchmark::State& state) {
  using RubberBand::RubberBandStretcher;
  const Stem& stem = minute();
  std::vector<float> l(8192), r(8192);
  float* out[2] = {l.data(), r.data()};
  for (auto _ : state) {
    RubberBandStretcher rb(static_cast<size_t>(kRate), 2,
                           RubberBandStretcher::OptionProcessRealTime |
                               RubberBandStretcher::OptionEngineFiner |
                               RubberBandStretcher::OptionPitchHighConsistency |
                               RubberBandStretcher::OptionThreadingNever |
                               RubberBandStretcher::OptionFormantPreserved);
    rb.setMaxProcessSize(8192);
    rb.setTimeRatio(1 / kRatio);
    rb.setPitchScale(std::pow(2.0, kSemitones / 12));
    int64_t produced = 0;
    for (int64_t pos = 0; pos < stem.frames; pos += 8192) {
      const int64_t n = std::min<int64_t>(8192, stem.frames - pos);
      const float* input[2] = {stem.planes[0].data() + pos, stem.planes[1].data() + pos};
      rb.process(input, static_cast<size_t>(n), false);
      for (int a = rb.available(); a > 0; a = rb.available())
        produced += static_cast<int64_t>(rb.retrieve(out, static_cast<size_t>(std::min(a, 8192))));
    }
    benchmark::DoNotOptimize(produced);
  }
  setRealTimeFactor(state, 60.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RawR3Minute)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The offline render of the same minute, from a file into a file.
void BM_WarpEngineMinute(benchmark::State& state) {
  const fs::path folder = benchFolder();
  writeStem(folder / "minute.wav", minute());
  for (auto _ : state)
    WarpEngine::renderConstant(folder / "minute.wav", folder / "minute-out.caf", kRatio,
                               kSemitones);
  setRealTimeFactor(state, 60.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_WarpEngineMinute)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// One 10 s stem, and a song of 16 such stems prepared by the queue with its
// sources side by side on the cores less two.
const Stem& tenSeconds() {
  static const Stem s(10);
  return s;
}

void BM_OneSource(benchmark::State& state) {
  const fs::path folder = benchFolder();
  writeStem(folder / "S0.wav", tenSeconds());
  for (auto _ : state)
    WarpEngine::renderConstant(folder / "S0.wav", folder / "S0-out.caf", kRatio, kSemitones);
  state.counters["workers"] = static_cast<double>(WorkerPool::coresLess(2));
}
BENCHMARK(BM_OneSource)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_PrepareSixteenStems(benchmark::State& state) {
  const fs::path folder = benchFolder() / "song";
  fs::create_directories(folder);
  std::vector<TrackNode> nodes;
  for (int i = 0; i < 16; ++i) {
    const std::string name = "S" + std::to_string(i) + ".wav";
    writeStem(folder / name, tenSeconds());
    nodes.push_back(TrackNode::track(Track::make(Uuid::random(), "Keys " + std::to_string(i),
                                                 AudioFileRef{name, kRate, 480000, 2})));
  }
  Song song = Song::make(Uuid::random(), "Bench", TempoMap(), TimecodeDomain::defaultDomain(),
                         std::move(nodes));
  song.warp = Warp::make(kRatio, 1);
  MainQueue main(SystemHostClock::shared());
  WarpRenderQueue queue(main, SystemHostClock::shared());
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(WarpCache::folder(folder));
    state.ResumeTiming();
    queue.request(song, folder, kRate);
    queue.waitForWorker();
    main.runDue();
  }
  state.counters["workers"] = static_cast<double>(WorkerPool::coresLess(2));
}
BENCHMARK(BM_PrepareSixteenStems)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace tavrin
