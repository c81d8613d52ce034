// Cost of a callback while two songs crossfade: two 32-stem programs (the
// outgoing one fading out, the incoming one fading in) against one 64-stem
// program playing alone, 48 kHz and 64 frames. Their ratio is the crossfade's
// own overhead (fade gains per span, a second set of rings).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "TavrinCore/transport/OutputRoute.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "TavrinCore/transport/TransportRenderer.h"

namespace {

using namespace tavrin;

constexpr double kRate = 48000.0;
constexpr int64_t kFrames = 64;

struct Show {
  StemStreamer streamer{kRate};
  TransportRenderer renderer{kRate};
  std::vector<std::shared_ptr<StemProgram>> programs;
  std::vector<std::shared_ptr<const TransportConfig>> configs;
  std::vector<std::vector<float>> buffers;
  std::vector<float*> outputs;
  int64_t sample = 0;

  // One program of `stems` stems, or two of stems/2 chained into a crossfade
  // that outlasts the run.
  Show(int64_t stems, bool crossfade) {
    const int count = crossfade ? 2 : 1;
    const int64_t each = stems / count;
    for (int p = 0; p < count; ++p) {
      auto program = streamer.addProgram(static_cast<size_t>(each));
      for (int64_t i = 0; i < each; ++i)
        program->routing[static_cast<size_t>(i)]->store(OutputRoute::word(2 * (i % 4), 2));
      TransportConfig::Fields fields;
      fields.id = p + 1;
      configs.push_back(std::make_shared<const TransportConfig>(std::move(fields)));
      StreamSet& set = streamer.set(p);
      set.ensureRings(static_cast<size_t>(each), streamer.ringCapacity);
      for (auto& ring : set.rings) ring->reset(0, std::numeric_limits<int64_t>::max(), 2);
      set.program = program.get();
      programs.push_back(program);
    }
    refill();
    renderer.publish(configs[0]);
    renderer.attach(&streamer);
    streamer.offer(false, 1, 0, 0, programs[0].get(), configs[0].get());
    TransportCommand seek(TransportCommand::Kind::seek);
    seek.stageID = 1;
    (void)renderer.push(TransportCommand(TransportCommand::Kind::play));
    (void)renderer.push(seek);
    if (crossfade) {
      streamer.offer(true, 2, 1, 0, programs[1].get(), configs[1].get());
      TransportCommand chain(TransportCommand::Kind::chain);
      chain.stageID = 2;
      chain.endFrame = kFrames;
      chain.retireFrames = std::numeric_limits<int32_t>::max();
      (void)renderer.push(chain);
    }
    buffers.assign(8, std::vector<float>(kFrames));
    for (auto& b : buffers) outputs.push_back(b.data());
    for (int k = 0; k < 2; ++k) callback();
  }

  void callback() {
    renderer.render(sample, static_cast<uint64_t>(sample) * 20833, kFrames, outputs.data(), 8);
    sample += kFrames;
  }

  void refill() {
    std::vector<float> l(16384), r(16384);
    for (int s = 0; s < StemStreamer::setCount; ++s) {
      if (!streamer.set(s).program) continue;
      for (auto& ring : streamer.set(s).rings)
        for (;;) {
          const int64_t n = std::min<int64_t>(ring->room(), 16384);
          if (n <= 0) break;
          const int64_t w = std::max(ring->writeFrame.load(), ring->readFrame.load());
          for (int64_t j = 0; j < n; ++j) {
            l[static_cast<size_t>(j)] = 0.1f * std::sin(0.001f * static_cast<float>(w + j));
            r[static_cast<size_t>(j)] = -l[static_cast<size_t>(j)];
          }
          if (ring->write(l.data(), r.data(), n) == 0) break;
        }
    }
  }
};

void run(benchmark::State& state, bool crossfade) {
  Show show(64, crossfade);
  int64_t n = 0;
  for (auto _ : state) {
    show.callback();
    benchmark::DoNotOptimize(show.buffers[0].data());
    if (++n % (96000 / kFrames) == 0) {
      state.PauseTiming();
      show.refill();
      state.ResumeTiming();
    }
  }
  state.counters["crossfading"] = show.renderer.readStatus().retiringProgram >= 0 ? 1 : 0;
}

// On a shared machine the fastest of several repetitions is the steadiest
// figure (run with --benchmark_repetitions and random interleaving).
double fastest(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void BM_CrossfadeCallback(benchmark::State& state) {
  run(state, true);
}
BENCHMARK(BM_CrossfadeCallback)->ComputeStatistics("min", fastest);

void BM_SingleProgramCallback(benchmark::State& state) {
  run(state, false);
}
BENCHMARK(BM_SingleProgramCallback)->ComputeStatistics("min", fastest);

}  // namespace
