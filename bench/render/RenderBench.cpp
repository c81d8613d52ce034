// Cost of one render callback of the transport renderer at 48 kHz: stereo
// stems from filled rings under gain envelopes, click, spoken guide and 24
// keyboard voices. "deadlinePercent" is the share of the buffer's real time
// (64 frames: 1.333 ms) one callback takes; "nsPerFrameStem" the time per
// frame per stem. BM_Floor sums the same stem samples into two outputs with
// nothing else: the memory-bandwidth floor the callback is compared with.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "TavrinCore/guide/GuideVoice.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/transport/OutputRoute.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "TavrinCore/transport/TransportRenderer.h"

namespace {

using namespace tavrin;

constexpr double kRate = 48000.0;

class ToneSpeaker : public GuideSpeaker {
 public:
  std::optional<SpokenAudio> synthesize(const std::string& text,
                                        const std::optional<std::string>&) override {
    std::vector<float> s(static_cast<size_t>(kRate * 1.5));
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = 0.5f * std::sin(static_cast<float>(i) * (0.01f + 0.001f * text.size()));
    return SpokenAudio{s, kRate};
  }
};

void report(benchmark::State& state, int64_t frames, int64_t stems) {
  const double blockSeconds = static_cast<double>(frames) / kRate;
  state.counters["deadlinePercent"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * blockSeconds / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["nsPerFrameStem"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(frames * stems) / 1e9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Show {
  ManualHostClock clock;
  MainQueue main{clock};
  GuideVoice voice{std::make_shared<ToneSpeaker>(), true, main};
  StemStreamer streamer{kRate};
  std::shared_ptr<StemProgram> program;
  TransportRenderer renderer{kRate};
  std::vector<std::vector<float>> buffers;
  std::vector<float*> outputs;
  std::vector<float> block;
  int64_t frames;
  int64_t sample = 0;

  Show(int64_t stems, int64_t frames) : frames(frames) {
    program = streamer.addProgram(static_cast<size_t>(stems));
    for (int64_t i = 0; i < stems; ++i)
      program->routing[static_cast<size_t>(i)]->store(OutputRoute::word(2 * (i % 4), 2));
    StreamSet& set = streamer.set(0);
    set.ensureRings(static_cast<size_t>(stems), streamer.ringCapacity);
    for (auto& ring : set.rings) ring->reset(0, std::numeric_limits<int64_t>::max(), 2);
    refill();

    // A fade on every track and the song, so every span splits once.
    std::vector<std::vector<GainPiece>> tracks(static_cast<size_t>(stems));
    for (auto& t : tracks)
      for (int64_t s = 0; s < 600; ++s)
        t.push_back({s * 48000 + 1000, s * 48000 + 30000, 0.2f, 1.0f});
    auto envelopes = std::make_shared<const GainEnvelopeTable>(
        tracks, std::vector<GainPiece>{{0, 48000 * 600, 0.5f, 1.0f}});
    TransportConfig::Fields fields;
    fields.id = 1;
    fields.envelopes = envelopes;
    renderer.publish(std::make_shared<const TransportConfig>(fields));

    std::vector<int64_t> onsets, boundaries;
    std::vector<GuideTable::WordID> words, wanted;
    for (int i = 0; i < 600; ++i) {
      onsets.push_back(static_cast<int64_t>(i * kRate));
      boundaries.push_back(static_cast<int64_t>((i + 2) * kRate));
      words.push_back(voice.wordID("word " + std::to_string(i % 8)));
    }
    for (int i = 0; i < 8; ++i) wanted.push_back(voice.wordID("word " + std::to_string(i)));
    voice.request(wanted);
    auto table = std::make_shared<const GuideTable>(GuidePlan{}, kRate, std::nullopt, onsets,
                                                    boundaries, words, wanted);
    renderer.publish(std::make_shared<const GuideTables>(
        1, std::vector<GuideTables::Entry>{{program->id, table}}, kRate, voice));
    renderer.clickGain.store(0.6f);
    renderer.guideGain.store(0.8f);
    renderer.guideRouting.store(OutputRoute::word(4, 1));
    renderer.keyboard.gain.store(0.5f);

    renderer.attach(&streamer);
    streamer.offer(false, 1, 0, 0, program.get(), nullptr);
    TransportCommand seek(TransportCommand::Kind::seek);
    seek.stageID = 1;
    (void)renderer.push(seek);
    (void)renderer.push(TransportCommand(TransportCommand::Kind::play));

    buffers.assign(8, std::vector<float>(static_cast<size_t>(frames)));
    for (auto& b : buffers) outputs.push_back(b.data());
  }

  void strike() {
    for (int n = 0; n < KeyboardSynth::maxVoices; ++n)
      renderer.keyboard.push(KeyboardSynth::Event(KeyboardSynth::Event::Kind::on,
                                                  static_cast<uint8_t>(36 + n * 2), 100, 0));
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

  void callback() {
    renderer.render(sample, static_cast<uint64_t>(sample) * 20833, frames, outputs.data(), 8);
    sample += frames;
  }
};

void BM_Callback(benchmark::State& state) {
  const int64_t stems = state.range(0);
  const int64_t frames = state.range(1);
  Show show(stems, frames);
  int64_t n = 0;
  for (auto _ : state) {
    show.callback();
    benchmark::DoNotOptimize(show.buffers[0].data());
    if (++n % (96000 / frames) == 0) {
      // Keep the rings ahead and the keyboard voices sounding, off the clock.
      state.PauseTiming();
      show.refill();
      show.strike();
      state.ResumeTiming();
    }
  }
  report(state, frames, stems);
}
BENCHMARK(BM_Callback)->Args({64, 64})->Args({128, 64})->Args({64, 256})->Args({128, 256});

// The same stem samples (stereo planes of three-second rings, read in ring
// order) summed into two outputs with no gain, routing or anything else.
void BM_Floor(benchmark::State& state) {
  const int64_t stems = state.range(0);
  const int64_t frames = state.range(1);
  const int64_t capacity = static_cast<int64_t>(kRate * 3.0);
  std::vector<std::vector<float>> planes(static_cast<size_t>(2 * stems),
                                         std::vector<float>(static_cast<size_t>(capacity), 0.1f));
  std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  int64_t position = 0;
  for (auto _ : state) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    for (int64_t s = 0; s < stems; ++s) {
      const float* l = planes[static_cast<size_t>(2 * s)].data() + position;
      const float* r = planes[static_cast<size_t>(2 * s + 1)].data() + position;
      for (int64_t k = 0; k < frames; ++k) {
        left[static_cast<size_t>(k)] += l[k];
        right[static_cast<size_t>(k)] += r[k];
      }
    }
    position += frames;
    if (position + frames > capacity) position = 0;
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  report(state, frames, stems);
}
BENCHMARK(BM_Floor)->Args({64, 64})->Args({128, 64})->Args({64, 256})->Args({128, 256});

}  // namespace
