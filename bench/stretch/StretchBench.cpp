// Live stretching of stereo stems (ratio 1.05, +1 semitone, 512-frame output
// blocks at 48 kHz), as a real-time factor per core: the tv_warp_ adapter and
// the live stretch next to raw Rubber Band R3 with the same settings.
#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "TavrinCore/audio/LiveStretch.h"
#include "TavrinStretch/Stretch.h"

namespace {

constexpr double kRate = 48000;
constexpr double kRatio = 1.05;
constexpr double kSemitones = 1;
constexpr int kBlock = 512;
constexpr int64_t kStemFrames = 48000 * 60;

// A minute of a stereo "stem": chords of partials with a little noise, so the
// stretcher has real work in every bin.
struct Stem {
  Stem() : planes{std::vector<float>(kStemFrames), std::vector<float>(kStemFrames)} {
    uint32_t x = 1;
    for (int64_t i = 0; i < kStemFrames; ++i) {
      const double t = static_cast<double>(i) / kRate;
      double s = 0;
      for (int k = 1; k <= 6; ++k) s += std::sin(2 * M_PI * 110 * k * t * (1 + 0.001 * k)) / k;
      x = x * 1664525u + 1013904223u;
      const float n = static_cast<float>(static_cast<int32_t>(x)) / 2.0e10f;
      planes[0][static_cast<size_t>(i)] = static_cast<float>(0.2 * s) + n;
      planes[1][static_cast<size_t>(i)] = static_cast<float>(0.2 * s) - n;
    }
  }
  std::vector<float> planes[2];
};

const std::vector<float>& stem(int channel) {
  static const Stem s;
  return s.planes[channel];
}

void setRealTimeFactor(benchmark::State& state, int64_t outputFrames) {
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(outputFrames) / kRate, benchmark::Counter::kIsRate);
}

void RawRubberBand(benchmark::State& state) {
  using RubberBand::RubberBandStretcher;
  const bool formant = state.range(0) != 0;
  RubberBandStretcher rb(static_cast<size_t>(kRate), 2,
                         RubberBandStretcher::OptionProcessRealTime |
                             RubberBandStretcher::OptionEngineFiner |
                             RubberBandStretcher::OptionPitchHighConsistency |
                             RubberBandStretcher::OptionThreadingNever |
                             (formant ? RubberBandStretcher::OptionFormantPreserved
                                      : RubberBandStretcher::OptionFormantShifted));
  rb.setMaxProcessSize(8192);
  rb.setTimeRatio(1 / kRatio);
  rb.setPitchScale(std::pow(2.0, kSemitones / 12));
  std::vector<float> l(8192), r(8192);
  float* out[2] = {l.data(), r.data()};
  int64_t pos = 0, done = 0, produced = 0;
  for (auto _ : state) {
    // The same input a block of 512 output frames takes through the adapter.
    const int64_t target = std::llround(kRatio * static_cast<double>(done + kBlock));
    const int64_t in = target - std::llround(kRatio * static_cast<double>(done));
    if (pos + in >= kStemFrames) pos = 0;
    const float* input[2] = {stem(0).data() + pos, stem(1).data() + pos};
    rb.process(input, static_cast<size_t>(in), false);
    for (int n = rb.available(); n > 0; n = rb.available())
      produced += static_cast<int64_t>(rb.retrieve(out, static_cast<size_t>(std::min(n, 8192))));
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(produced);
    pos += in;
    done += kBlock;
  }
  setRealTimeFactor(state, done);
}
// Argument 1: formant preservation, as the adapter sets it for the 8 kHz
// tonality limit (the like-for-like comparison); 0: without, for reference.
BENCHMARK(RawRubberBand)->Arg(1)->Arg(0)->MinTime(3.0);

void Adapter(benchmark::State& state) {
  TvWarp* warp = tv_warp_create_live(2, 22339, kRate, kSemitones);
  const int32_t seek = tv_warp_seek_length(warp, kRatio);
  const float* prime[2] = {stem(0).data(), stem(1).data()};
  tv_warp_start(warp, prime, seek);
  std::vector<float> l(kBlock), r(kBlock);
  float* out[2] = {l.data(), r.data()};
  int64_t pos = seek, done = 0;
  for (auto _ : state) {
    const int64_t target = seek + std::llround(kRatio * static_cast<double>(done + kBlock));
    const int64_t in = target - (seek + std::llround(kRatio * static_cast<double>(done)));
    if (pos + in >= kStemFrames) pos = 0;
    const float* input[2] = {stem(0).data() + pos, stem(1).data() + pos};
    tv_warp_process(warp, input, static_cast<int32_t>(in), out, kBlock);
    benchmark::DoNotOptimize(l.data());
    pos += in;
    done += kBlock;
  }
  setRealTimeFactor(state, done);
  tv_warp_destroy(warp);
}
BENCHMARK(Adapter)->MinTime(3.0);

class MemoryStem : public tavrin::LiveStretch::File {
 public:
  const void* identity() const override { return this; }
  int channels() const override { return 2; }
  bool seek(int64_t frame) override {
    at_ = frame;
    return true;
  }
  int64_t read(float* const* planes, int64_t frames) override {
    const int64_t n = std::max<int64_t>(0, std::min(frames, kStemFrames - at_));
    for (int c = 0; c < 2; ++c)
      std::copy(stem(c).begin() + at_, stem(c).begin() + at_ + n, planes[c]);
    at_ += n;
    return n;
  }

 private:
  int64_t at_ = 0;
};

void LiveStretchRead(benchmark::State& state) {
  tavrin::LiveStretch live(2, kSemitones, kRate);
  MemoryStem file;
  tavrin::LiveStretch::ReadBuffer buffer(2, 4096);
  tavrin::LiveStretch::Request request;
  request.fileLength = kStemFrames;
  request.frames = kBlock;
  request.ratio = kRatio;
  request.semitones = kSemitones;
  int64_t song = 0, done = 0;
  // Wrap before the end of the stem: the wrap is a seek, counted in the cost.
  const auto wrap = static_cast<int64_t>(static_cast<double>(kStemFrames) / kRatio) - 48000;
  for (auto _ : state) {
    if (song >= wrap) song = 0;
    request.songFrame = request.conformedFrame = song;
    live.read(file, buffer, request);
    benchmark::DoNotOptimize(live.output(0));
    song += kBlock;
    done += kBlock;
  }
  setRealTimeFactor(state, done);
}
BENCHMARK(LiveStretchRead)->MinTime(3.0);

}  // namespace
