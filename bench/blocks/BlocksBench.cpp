// Cost of the render-thread sound blocks for one 64-frame block at 48 kHz,
// and of the gain-envelope lookups of 64 tracks per block. The counter
// "blockPercent" is the share of the block's real time (64 / 48000 s =
// 1.333 ms) that one call takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TavrinCore/audio/ClickSynth.h"
#include "TavrinCore/audio/KeyboardSynth.h"
#include "TavrinCore/guide/GuideSynth.h"
#include "TavrinCore/guide/GuideTables.h"
#include "TavrinCore/guide/GuideVoice.h"
#include "TavrinCore/placement/GainEnvelopeTable.h"
#include "TavrinCore/placement/RegionPlan.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace {

using namespace tavrin;

constexpr double kRate = 48000.0;
constexpr int64_t kBlock = 64;
constexpr double kBlockSeconds = kBlock / kRate;

void reportShare(benchmark::State& state) {
  state.counters["blockPercent"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Long synthetic words, so that a word sounds in every block.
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

struct GuideRig {
  ManualHostClock clock;
  MainQueue main{clock};
  GuideVoice voice{std::make_shared<ToneSpeaker>(), true, main};
  std::shared_ptr<const GuideTable> table;
  std::shared_ptr<const GuideTables> box;
  GuideRig() {
    // A cue every second, each word 1.5 s long: always one word sounding,
    // often one being cut.
    std::vector<int64_t> onsets, boundaries;
    std::vector<GuideTable::WordID> words;
    for (int i = 0; i < 600; ++i) {
      onsets.push_back(static_cast<int64_t>(i * kRate));
      boundaries.push_back(static_cast<int64_t>((i + 2) * kRate));
      words.push_back(voice.wordID("word " + std::to_string(i % 8)));
    }
    std::vector<GuideTable::WordID> wanted;
    for (int i = 0; i < 8; ++i) wanted.push_back(voice.wordID("word " + std::to_string(i)));
    table = std::make_shared<const GuideTable>(GuidePlan{}, kRate, std::nullopt, onsets, boundaries,
                                               words, wanted);
    voice.request(wanted);
    box = std::make_shared<const GuideTables>(1, std::vector<GuideTables::Entry>{{1, table}}, kRate,
                                              voice);
  }
};

struct Blocks {
  TempoMap map{{{0, 120.0, std::nullopt, std::nullopt}, {7680, 120.0, 140.0, 7680}},
               {{0, {4, 4}}, {4, {7, 8}}}};
  ClickSynth click;
  GuideRig guide;
  GuideSynth guideSynth;
  KeyboardSynth keyboard;
  std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock),
                     mono = std::vector<float>(kBlock);
  float* outputs[2] = {left.data(), right.data()};
  int64_t frame = 0;

  Blocks() {
    click.subdivisions = 2;
    keyboard.gain.store(0.5f);
    strike();
    keyboard.render(kBlock, kRate, 0, outputs, 2, 0);
  }

  void clickBlock() { click.render(map, kRate, frame, kBlock, 0.6f, left.data(), right.data()); }
  void guideBlock() {
    guideSynth.render(*guide.box, *guide.table, frame, kBlock, 0, -1, -1, -1, -1, 0.8f,
                      mono.data());
  }
  int64_t keyboardBlocks = 0;
  void strike() {
    for (int n = 0; n < KeyboardSynth::maxVoices; ++n)
      keyboard.push(KeyboardSynth::Event(KeyboardSynth::Event::Kind::on,
                                         static_cast<uint8_t>(36 + n * 2), 100, 0));
  }
  void keyboardBlock() {
    // Strike the 24 keys again every half second, so that all voices keep
    // sounding however long the benchmark runs.
    if (++keyboardBlocks % 375 == 0) strike();
    keyboard.render(kBlock, kRate, 0, outputs, 2, 0);
  }
  void advance() {
    frame += kBlock;
    // Stay inside the guide's ten minutes of cues and keep the held voices
    // from dying away.
    if (frame > static_cast<int64_t>(kRate * 500)) frame = 0;
  }
};

void BM_Click(benchmark::State& state) {
  Blocks b;
  for (auto _ : state) {
    b.clickBlock();
    b.advance();
    benchmark::DoNotOptimize(b.left.data());
  }
  reportShare(state);
}
BENCHMARK(BM_Click);

void BM_Guide(benchmark::State& state) {
  Blocks b;
  for (auto _ : state) {
    b.guideBlock();
    b.advance();
    benchmark::DoNotOptimize(b.mono.data());
  }
  reportShare(state);
}
BENCHMARK(BM_Guide);

void BM_Keyboard24Voices(benchmark::State& state) {
  Blocks b;
  for (auto _ : state) {
    b.keyboardBlock();
    benchmark::DoNotOptimize(b.left.data());
  }
  state.counters["voices"] = static_cast<double>(b.keyboard.voicesSounding.load());
  reportShare(state);
}
BENCHMARK(BM_Keyboard24Voices);

// The sum the render callback pays per block: click, guide and 24 held voices.
void BM_ClickGuideKeyboard(benchmark::State& state) {
  Blocks b;
  for (auto _ : state) {
    b.clickBlock();
    b.guideBlock();
    b.keyboardBlock();
    b.advance();
    benchmark::DoNotOptimize(b.left.data());
    benchmark::DoNotOptimize(b.mono.data());
  }
  state.counters["voices"] = static_cast<double>(b.keyboard.voicesSounding.load());
  reportShare(state);
}
BENCHMARK(BM_ClickGuideKeyboard);

// 64 tracks, each with faded and gained regions every few seconds; per block
// every track's ramps (asked again until the block is covered) and the song's.
void BM_GainEnvelopes64Tracks(benchmark::State& state) {
  std::vector<std::vector<AudioRegion>> regions(64);
  for (int t = 0; t < 64; ++t) {
    for (int r = 0; r < 60; ++r) {
      AudioRegion region;
      region.startSeconds = r * 5.0 + t * 0.01;
      region.endSeconds = region.startSeconds + 4.0;
      region.fadeInSeconds = 0.5;
      region.fadeOutSeconds = 0.7;
      region.fadeInShape = 0.4;
      region.fadeOutShape = -0.3;
      region.gainDb = -3.0;
      regions[t].push_back(region);
    }
  }
  std::vector<const std::vector<AudioRegion>*> pointers;
  for (const auto& r : regions) pointers.push_back(&r);
  SongFades fades;
  fades.inSeconds = 2;
  fades.outSeconds = 4;
  const auto table =
      GainEnvelopeTable::make(pointers, fades, kRate, static_cast<int64_t>(300 * kRate));
  int64_t frame = 0;
  float sink = 0;
  for (auto _ : state) {
    const int64_t limit = frame + kBlock;
    for (int64_t track = 0; track < 64; ++track) {
      for (int64_t at = frame; at < limit;) {
        const GainRamp ramp = table->trackRamp(track, at, limit);
        sink += ramp.gain + ramp.gainAtEnd;
        at = ramp.end;
      }
    }
    for (int64_t at = frame; at < limit;) {
      const GainRamp ramp = table->songRamp(at, limit);
      sink += ramp.gain;
      at = ramp.end;
    }
    frame = limit >= static_cast<int64_t>(300 * kRate) ? 0 : limit;
    benchmark::DoNotOptimize(sink);
  }
  state.counters["pieces"] = static_cast<double>(table->pieces().size());
  reportShare(state);
}
BENCHMARK(BM_GainEnvelopes64Tracks);

}  // namespace
