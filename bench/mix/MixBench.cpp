// Cost of the mix graph at 48 kHz and 64 frames (1.333 ms of real time).
//
// BM_UnitProcess runs x42's stereo balance through PluginUnit::process;
// BM_BareRun runs another instance of the same plug-in straight through its
// run entry, with nothing around it: their ratio is the unit's own overhead
// (dry delay copy, control copy, the non-finite check).
//
// BM_MixCallback renders a callback of 64 stereo stems, each through a
// balance insert and a post-fader send into one of 4 FX channels running mda
// Ambience; BM_PluginsAlone runs the same 68 units on 64 frames with nothing
// else. "deadlinePercent" is the share of the block's real time one iteration
// takes; the mix box's own cost is the difference of the two.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <lv2/core/lv2.h>

#include "TavrinCore/platform/Lv2Host.h"
#include "TavrinCore/plugins/PluginCatalog.h"
#include "TavrinCore/plugins/PluginState.h"
#include "TavrinCore/plugins/PluginUnit.h"
#include "TavrinCore/transport/MixBox.h"
#include "TavrinCore/transport/OutputRoute.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "TavrinCore/transport/TransportRenderer.h"

namespace {

using namespace tavrin;

constexpr double kRate = 48000.0;
constexpr int64_t kFrames = 64;
const char* kBalance = "http://gareus.org/oss/lv2/balance";
const char* kAmbience = "http://drobilla.net/plugins/mda/Ambience";

void report(benchmark::State& state) {
  const double blockSeconds = static_cast<double>(kFrames) / kRate;
  state.counters["deadlinePercent"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * blockSeconds / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

PluginComponent component(const char* uri) {
  return PluginCatalog::component(*lv2::plugin(uri));
}

std::vector<float> tone(size_t n, float phase) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = 0.1f * std::sin(0.01f * static_cast<float>(i) + phase);
  return v;
}

void BM_UnitProcess(benchmark::State& state) {
  // Trim -6 dB from the start, as the bare instance has it: a change while
  // running keeps the plug-in on its slower smoothing path.
  PluginState trim;
  trim.controls["trim"] = -6.0f;
  PluginUnit unit(component(kBalance), kRate, trim.write());
  std::vector<float> l = tone(kFrames, 0), r = tone(kFrames, 1);
  for (auto _ : state) {
    unit.process(l.data(), r.data(), kFrames);
    benchmark::DoNotOptimize(l.data());
  }
  report(state);
}
BENCHMARK(BM_UnitProcess);

void BM_BareRun(benchmark::State& state) {
  auto instance = lv2::Instance::create(kBalance, kRate, 4096);
  // The same settings as the unit's: trim -6 dB.
  for (const auto& c : instance->controls())
    if (c.symbol == "trim") instance->controlValues()[c.index] = -6.0f;
  instance->activate();
  const auto* d = static_cast<const LV2_Descriptor*>(instance->runDescriptor());
  void* h = instance->runHandle();
  std::vector<float> l = tone(kFrames, 0), r = tone(kFrames, 1);
  for (auto _ : state) {
    d->connect_port(h, instance->audioIn(0), l.data());
    d->connect_port(h, instance->audioIn(1), r.data());
    d->connect_port(h, instance->audioOut(0), l.data());
    d->connect_port(h, instance->audioOut(1), r.data());
    d->run(h, kFrames);
    benchmark::DoNotOptimize(l.data());
  }
  instance->deactivate();
  report(state);
}
BENCHMARK(BM_BareRun);

struct MixShow {
  static constexpr int64_t stems = 64;
  StemStreamer streamer{kRate};
  std::shared_ptr<StemProgram> program = streamer.addProgram(stems);
  TransportRenderer renderer{kRate};
  std::shared_ptr<MixBox> box;
  std::vector<std::vector<float>> buffers;
  std::vector<float*> outputs;
  int64_t sample = 0;

  MixShow() {
    Song song = Song::make(Uuid::random(), "Bench");
    for (int k = 0; k < 4; ++k) {
      FXChannel fx;
      fx.id = Uuid::random();
      fx.inserts.push_back({Uuid::random(), component(kAmbience), std::nullopt, false});
      song.fxChannels.push_back(fx);
    }
    for (int64_t i = 0; i < stems; ++i) {
      Track t = Track::make(Uuid::random(), "T", AudioFileRef::noFile());
      t.inserts.push_back({Uuid::random(), component(kBalance), std::nullopt, false});
      t.sends.push_back({song.fxChannels[static_cast<size_t>(i % 4)].id, -12, false, true});
      song.tracks.push_back(TrackNode::track(t));
      program->routing[static_cast<size_t>(i)]->store(OutputRoute::word(2 * (i % 4), 2));
    }
    box = MixBox::build(1, song, program->id, std::vector<int64_t>(stems, 2), kRate,
                        static_cast<int64_t>(kRate * 10), std::nullopt, [](const PluginInsert& i) {
                          return std::make_shared<PluginUnit>(i.component, kRate);
                        });
    StreamSet& set = streamer.set(0);
    set.ensureRings(static_cast<size_t>(stems), streamer.ringCapacity);
    for (auto& ring : set.rings) ring->reset(0, std::numeric_limits<int64_t>::max(), 2);
    refill();
    TransportConfig::Fields fields;
    fields.id = 1;
    fields.mix = box;
    renderer.publish(std::make_shared<const TransportConfig>(std::move(fields)));
    renderer.attach(&streamer);
    streamer.offer(false, 1, 0, 0, program.get(), nullptr);
    TransportCommand seek(TransportCommand::Kind::seek);
    seek.stageID = 1;
    (void)renderer.push(seek);
    (void)renderer.push(TransportCommand(TransportCommand::Kind::play));
    buffers.assign(8, std::vector<float>(kFrames));
    for (auto& b : buffers) outputs.push_back(b.data());
  }

  void refill() {
    std::vector<float> l(16384), r(16384);
    for (auto& ring : streamer.set(0).rings)
      for (;;) {
        const int64_t n = std::min<int64_t>(ring->room(), 16384);
        if (n <= 0) break;
        const int64_t w = ring->writeFrame.load();
        for (int64_t j = 0; j < n; ++j) {
          l[static_cast<size_t>(j)] = 0.1f * std::sin(0.001f * static_cast<float>(w + j));
          r[static_cast<size_t>(j)] = -l[static_cast<size_t>(j)];
        }
        ring->write(l.data(), r.data(), n);
      }
  }
};

void BM_MixCallback(benchmark::State& state) {
  MixShow show;
  int64_t n = 0;
  for (auto _ : state) {
    show.renderer.render(show.sample, static_cast<uint64_t>(show.sample) * 20833, kFrames,
                         show.outputs.data(), 8);
    show.sample += kFrames;
    benchmark::DoNotOptimize(show.buffers[0].data());
    if (++n % (96000 / kFrames) == 0) {
      state.PauseTiming();
      show.refill();
      state.ResumeTiming();
    }
  }
  report(state);
}
BENCHMARK(BM_MixCallback);

void BM_PluginsAlone(benchmark::State& state) {
  MixShow show;
  const auto units = show.box->allUnits();
  std::vector<float> l = tone(kFrames, 0), r = tone(kFrames, 1);
  for (auto _ : state) {
    for (const auto& unit : units) unit->process(l.data(), r.data(), kFrames);
    benchmark::DoNotOptimize(l.data());
  }
  report(state);
}
BENCHMARK(BM_PluginsAlone);

}  // namespace
