#include "TavrinStretch/Stretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using RubberBand::RubberBandStretcher;

namespace {

// Largest input handed to the library in one call. Fixed up front with
// setMaxProcessSize so the library never grows its buffers while streaming;
// longer inputs are fed in pieces of this size.
constexpr int kMaxChunk = 8192;
// Stretched frames waiting to be asked for. The FIFO normally holds about one
// output latency; this leaves room for the largest blocks at extreme ratios.
constexpr int64_t kFifoFrames = 1 << 17;
// Playback rates outside this range are not musical and would make the FIFO
// swing by more than it holds.
constexpr double kMinRate = 0.125;
constexpr double kMaxRate = 8.0;

RubberBandStretcher::Options options() {
  return RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
         RubberBandStretcher::OptionPitchHighConsistency |
         RubberBandStretcher::OptionThreadingNever;
}

}  // namespace

struct TvWarp {
  std::unique_ptr<RubberBandStretcher> rb;
  int channels = 1;
  bool live = false;
  int32_t block = 0;
  int32_t interval = 0;
  int32_t inputLatency = 0;
  int32_t outputLatency = 0;
  int32_t startPad = 0;
  double sampleRate = 48000;
  double rate = 1.0;         // playback rate the caller asked for: input frames per output frame
  double libraryRate = 1.0;  // the rate last given to the library, steered
  // The library rounds its analysis hop to whole frames, so over minutes it
  // produces slightly more or less than the ratio says. `excess` counts the
  // stretched frames produced beyond what the calls asked for; a slow
  // steering of the library's rate keeps it near zero, so output stays on
  // the time line the seek set up.
  // The library hands out output a hop at a time, so `excess` alone is a
  // sawtooth; the input it still waits for before its next hop tells where
  // in the hop it stands, and taking that out leaves only the slow drift.
  double excess = 0;
  double reference = 0;  // the drift measure right after the last seek
  double integral = 0;
  double driftNow = 0;
  bool needsReference = false;

  double drift() const {
    return excess - static_cast<double>(rb->getSamplesRequired()) / libraryRate - reference;
  }
  float factor = 1.0f;
  float tonalityLimit = 0.0f;
  bool formantPreserved = false;

  std::vector<float> fifo[2];
  int64_t fifoRead = 0;   // frames taken out, ever
  int64_t fifoWrite = 0;  // frames put in, ever
  int64_t startSkip = 0;  // frames of coming output that are the library's start delay
  int64_t owed = 0;       // frames of coming output already given out as silence
  std::vector<float> scratch[2];
  std::vector<float> silence;
  int64_t underruns = 0;
  int64_t dropped = 0;

  int64_t fifoCount() const { return fifoWrite - fifoRead; }

  void setRate(double r) {
    if (!std::isfinite(r)) return;
    rate = std::clamp(r, kMinRate, kMaxRate);
    applyRate();
  }

  void applyRate() {
    const double correction = std::clamp(driftNow / (sampleRate * 0.25) + integral, -0.02, 0.02);
    const double steered = rate * (1.0 + correction);
    if (steered == libraryRate) return;
    libraryRate = steered;
    rb->setTimeRatio(1.0 / steered);
  }

  void steer(int64_t outputFrames) {
    const double seconds = static_cast<double>(outputFrames) / sampleRate;
    if (needsReference) {
      reference = 0;
      reference = drift();
      needsReference = false;
    }
    driftNow = drift();
    integral = std::clamp(integral + driftNow * seconds / (sampleRate * 1.0), -0.01, 0.01);
    applyRate();
  }

  // Moves everything the library has ready into the FIFO.
  void drain() {
    for (;;) {
      const int available = rb->available();
      if (available <= 0) return;
      const int want = std::min<int>(available, kMaxChunk);
      float* out[2] = {scratch[0].data(), scratch[1].data()};
      const int got = static_cast<int>(rb->retrieve(out, static_cast<size_t>(want)));
      if (got <= 0) return;
      const int delay = static_cast<int>(std::min<int64_t>(startSkip, got));
      startSkip -= delay;
      excess += got - delay;
      const int skip = delay + static_cast<int>(std::min<int64_t>(owed, got - delay));
      owed -= skip - delay;
      for (int i = skip; i < got; ++i) {
        if (fifoCount() >= kFifoFrames) {
          // A caller feeding far more input than it asks output for: keep
          // the newest audio rather than grow.
          ++fifoRead;
          ++dropped;
        }
        const size_t slot = static_cast<size_t>(fifoWrite % kFifoFrames);
        for (int c = 0; c < channels; ++c) fifo[c][slot] = scratch[c][static_cast<size_t>(i)];
        ++fifoWrite;
      }
    }
  }

  void feed(const float* const* input, int64_t frames) {
    int64_t done = 0;
    while (done < frames) {
      const int n = static_cast<int>(std::min<int64_t>(frames - done, kMaxChunk));
      const float* part[2];
      for (int c = 0; c < channels; ++c) part[c] = input[c] + done;
      rb->process(part, static_cast<size_t>(n), false);
      drain();
      done += n;
    }
  }

  void feedSilence(int64_t frames) {
    const float* zeros[2] = {silence.data(), silence.data()};
    int64_t done = 0;
    while (done < frames) {
      const int n = static_cast<int>(std::min<int64_t>(frames - done, kMaxChunk));
      rb->process(zeros, static_cast<size_t>(n), false);
      drain();
      done += n;
    }
  }

  void take(float* const* output, int64_t frames) {
    const int64_t have = std::min(fifoCount(), frames);
    for (int64_t i = 0; i < have; ++i) {
      const size_t slot = static_cast<size_t>((fifoRead + i) % kFifoFrames);
      for (int c = 0; c < channels; ++c) output[c][i] = fifo[c][slot];
    }
    fifoRead += have;
    if (have < frames) {
      // Silence now, and drop as much of what comes later, so the output
      // stays on the time line it was primed to.
      for (int c = 0; c < channels; ++c) std::fill(output[c] + have, output[c] + frames, 0.0f);
      owed += frames - have;
      underruns += frames - have;
    }
  }
};

namespace {

TvWarp* create(int32_t channels, double sampleRate, double semitones, bool live) {
  if (channels < 1 || channels > 2 || !(sampleRate > 0) || !std::isfinite(sampleRate))
    return nullptr;
  auto warp = new TvWarp;
  warp->channels = channels;
  warp->live = live;
  warp->sampleRate = sampleRate;
  const float rate = static_cast<float>(sampleRate);
  warp->block = static_cast<int32_t>(static_cast<double>(rate) * (live ? 0.1 : 0.12));
  warp->interval = static_cast<int32_t>(static_cast<double>(rate) * (live ? 0.04 : 0.03));
  warp->rb = std::make_unique<RubberBandStretcher>(static_cast<size_t>(sampleRate),
                                                   static_cast<size_t>(channels), options());
  warp->rb->setMaxProcessSize(kMaxChunk);
  warp->startPad = static_cast<int32_t>(warp->rb->getPreferredStartPad());
  // The analysis window: the input the library looks at before its output
  // for a frame is final. Its output then comes in hops; half a window of
  // stretched audio kept in the FIFO absorbs that, and a live stretcher
  // keeps one interval more so a whole hop never lands in a single call.
  const int32_t window =
      std::max(static_cast<int32_t>(warp->rb->getSamplesRequired()), 2 * warp->startPad);
  warp->inputLatency = window;
  warp->outputLatency = window / 2 + (live ? warp->interval : 0);
  for (auto& plane : warp->fifo) plane.assign(static_cast<size_t>(kFifoFrames), 0.0f);
  for (auto& plane : warp->scratch) plane.assign(kMaxChunk, 0.0f);
  warp->silence.assign(kMaxChunk, 0.0f);
  tv_warp_set_semitones(warp, sampleRate, semitones);
  return warp;
}

}  // namespace

extern "C" {

TvWarp* tv_warp_create(int32_t channels, uint32_t, double sampleRate, double semitones) {
  return create(channels, sampleRate, semitones, false);
}

TvWarp* tv_warp_create_live(int32_t channels, uint32_t, double sampleRate, double semitones) {
  return create(channels, sampleRate, semitones, true);
}

void tv_warp_destroy(TvWarp* warp) {
  delete warp;
}

void tv_warp_set_semitones(TvWarp* warp, double sampleRate, double semitones) {
  if (!warp) return;
  // A transposition that is not a number would poison the library's state.
  if (!std::isfinite(semitones)) semitones = 0;
  const float factor = std::pow(2.0f, static_cast<float>(semitones / 12.0));
  const double limit = 8000.0 / sampleRate;
  warp->tonalityLimit = limit > 0 && std::isfinite(limit) ? static_cast<float>(limit) : 1.0f;
  // Above the tonality limit a transposed sound keeps its timbre rather than
  // its partials: the library's formant preservation does the same job.
  const bool preserve = warp->tonalityLimit < 0.5f;
  if (preserve != warp->formantPreserved || warp->factor != factor) {
    warp->rb->setFormantOption(preserve ? RubberBandStretcher::OptionFormantPreserved
                                        : RubberBandStretcher::OptionFormantShifted);
    warp->formantPreserved = preserve;
  }
  if (factor != warp->factor) {
    warp->rb->setPitchScale(factor);
    warp->factor = factor;
  }
}

int32_t tv_warp_seek_length(TvWarp* warp, double rate) {
  if (!warp) return 0;
  return static_cast<int32_t>(std::fma(static_cast<float>(rate),
                                       static_cast<float>(warp->outputLatency),
                                       static_cast<float>(warp->inputLatency)));
}

void tv_warp_start(TvWarp* warp, const float* const* input, int32_t frames) {
  if (!warp) return;
  frames = std::max(frames, 0);
  warp->rb->reset();
  warp->fifoRead = warp->fifoWrite = 0;
  warp->integral = warp->reference = warp->driftNow = 0;
  // The length of a seek tells the rate it was measured for.
  const double rate = static_cast<double>(frames - warp->inputLatency) / warp->outputLatency;
  if (rate > 0) warp->setRate(rate);
  // With the preferred pad in front and the start delay dropped, stretched
  // output frame 0 is input frame 0.
  warp->applyRate();
  warp->owed = 0;
  warp->startSkip = static_cast<int64_t>(warp->rb->getStartDelay());
  warp->feedSilence(warp->startPad);
  warp->feed(input, frames);
  // What the seek left in the FIFO is the stretcher's latency, not excess.
  warp->excess = 0;
  warp->needsReference = true;
}

void tv_warp_process(TvWarp* warp, const float* const* input, int32_t inputFrames,
                     float* const* output, int32_t outputFrames) {
  if (!warp) return;
  inputFrames = std::max(inputFrames, 0);
  outputFrames = std::max(outputFrames, 0);
  if (inputFrames > 0 && outputFrames > 0)
    warp->setRate(static_cast<double>(inputFrames) / outputFrames);
  warp->feed(input, inputFrames);
  // The frames this call stands for, in output time.
  warp->excess -= outputFrames > 0 ? outputFrames : inputFrames / warp->rate;
  warp->take(output, outputFrames);
  warp->steer(outputFrames);
}

void tv_warp_flush(TvWarp* warp, float* const* output, int32_t frames, double rate) {
  if (!warp) return;
  frames = std::max(frames, 0);
  warp->setRate(static_cast<float>(rate));
  // Push silence through until the asked-for tail has come out, but never
  // more than the stretcher could still be holding.
  const int64_t limit = warp->inputLatency +
                        static_cast<int64_t>(warp->rate * (warp->outputLatency + frames)) +
                        kMaxChunk;
  int64_t fed = 0;
  while (warp->fifoCount() < frames && fed < limit) {
    warp->feedSilence(kMaxChunk);
    fed += kMaxChunk;
  }
  warp->take(output, frames);
}

void tv_warp_info(TvWarp* warp, TvWarpInfo* info) {
  if (!warp || !info) return;
  info->blockSamples = warp->block;
  info->intervalSamples = warp->interval;
  info->inputLatency = warp->inputLatency;
  info->outputLatency = warp->outputLatency;
  info->frequencyMultiplier = warp->factor;
  info->tonalityLimit = warp->tonalityLimit;
  info->formantPreserved = warp->formantPreserved ? 1 : 0;
  info->underrunFrames = warp->underruns;
  info->droppedFrames = warp->dropped;
  info->fifoFrames = static_cast<int32_t>(warp->fifoCount());
}
}
