#include "TavrinCore/audio/KeyboardSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Sine for the voices: four per voice and sample, up to 24 voices, inside the
// audio callback, where the library sine costs too much. Range-reduced to
// [-π/2, π/2] and summed as an odd polynomial to x^13, it stays within 1e-9 of
// the library sine: far below what a 32-bit output sample can show. Written
// without branches or library calls, so the compiler can run many samples side
// by side: the rounding adds and removes 1.5 × 2^52, which leaves the nearest
// whole number of turns.
__attribute__((always_inline)) inline double voiceSin(double x) noexcept {
  constexpr double kRound = 6755399441055744.0;
  const double turns = (x * (1.0 / kTwoPi) + kRound) - kRound;
  const double r = x - turns * kTwoPi;  // −π … π
  const double a = std::fabs(r);
  const double folded = std::copysign(std::min(a, std::numbers::pi - a), r);  // −π/2 … π/2
  const double r2 = folded * folded;
  double p = 1.0 / 6227020800.0;  // 1/13!
  p = p * r2 - 1.0 / 39916800.0;
  p = p * r2 + 1.0 / 362880.0;
  p = p * r2 - 1.0 / 5040.0;
  p = p * r2 + 1.0 / 120.0;
  p = p * r2 - 1.0 / 6.0;
  p = p * r2 + 1.0;
  return folded * p;
}

uint8_t clampByte(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 127));
}

}  // namespace

std::optional<KeyboardSynth::Event::Kind> KeyboardSynth::Event::kindFromRaw(uint8_t raw) {
  if (raw >= 5) return std::nullopt;
  return static_cast<Kind>(raw);
}

KeyboardSynth::Event::Event(const MIDINoteEvent& event) : hostNs(event.hostNs) {
  switch (event.kind) {
    case MIDINoteEvent::Kind::on:
      kind = Kind::on;
      note = clampByte(event.note);
      velocity = clampByte(event.velocity);
      break;
    case MIDINoteEvent::Kind::off:
      kind = Kind::off;
      note = clampByte(event.note);
      break;
    case MIDINoteEvent::Kind::allOff:
      kind = Kind::allOff;
      break;
    case MIDINoteEvent::Kind::pedal:
      kind = clampByte(event.velocity) >= 64 ? Kind::pedalDown : Kind::pedalUp;
      break;
  }
}

KeyboardSynth::KeyboardSynth()
    : gain(0.0f),
      routing(2),
      notesPlayed(0),
      eventsDropped(0),
      voicesSounding(0),
      events_(queueCapacity, Event{}),
      scratch_(new float[scratchFrames]()),
      wide_(__builtin_cpu_supports("avx2")) {}

bool KeyboardSynth::push(const Event& event) {
  std::lock_guard guard(producerLock_);
  if (!events_.push(event)) {
    eventsDropped.add(1);
    return false;
  }
  return true;
}

bool KeyboardSynth::push(const std::vector<MIDINoteEvent>& events) {
  std::lock_guard guard(producerLock_);
  bool all = true;
  for (const auto& e : events) {
    if (!events_.push(Event(e))) {
      eventsDropped.add(1);
      all = false;
    }
  }
  return all;
}

float KeyboardSynth::limit(float x) noexcept {
  const float a = std::fabs(x);
  if (a <= 0.8f) return x;
  const float y = 0.8f + 0.2f * std::tanh((a - 0.8f) / 0.2f);
  return std::copysign(y, x);
}

void KeyboardSynth::silenceAll() noexcept {
  for (auto& v : voices_) v.active = false;
  sustain_ = false;
  voicesSounding.store(0);
}

int KeyboardSynth::allocateVoice() const noexcept {
  for (int i = 0; i < maxVoices; ++i)
    if (!voices_[static_cast<size_t>(i)].active) return i;
  int best = -1;
  double bestLevel = 0.0;
  for (int i = 0; i < maxVoices; ++i) {
    const Voice& v = voices_[static_cast<size_t>(i)];
    if (!v.released) continue;
    const double level = v.rel * (0.5 * v.eFast + 0.5 * v.eLong);
    if (best < 0 || level < bestLevel) {
      best = i;
      bestLevel = level;
    }
  }
  if (best >= 0) return best;
  best = 0;
  for (int i = 1; i < maxVoices; ++i)
    if (voices_[static_cast<size_t>(i)].order < voices_[static_cast<size_t>(best)].order) best = i;
  return best;
}

void KeyboardSynth::startVoice(Voice& v, int note, double velocity, double r) noexcept {
  v.order = nextOrder_++;
  const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
  v.inc = f / r;
  const double longDecay = std::clamp(2.2 * std::pow(2.0, (60 - note) / 24.0), 0.5, 5.0);
  v.vIdx = 0.65 * velocity + 0.35;
  v.vAmp = 0.8 * velocity + 0.2;
  const double tine = (1400.0 - f) / 700.0;
  v.tineLevel = tine >= 0.0 ? 0.45 * std::min(tine, 1.0) : 0.0;
  v.attackFrames = r * attackSeconds;
  v.active = true;
  v.note = note;
  v.keyDown = true;
  v.sustained = false;
  v.released = false;
  v.k = 0;
  v.phase = 0.0;
  auto factor = [r](double seconds) { return std::exp(-1.0 / (r * seconds)); };
  v.eBody = 1.0;
  v.dBody = factor(0.3);
  v.eTine = 1.0;
  v.dTine = factor(0.035);
  v.eTineLevel = 1.0;
  v.dTineLevel = factor(0.2);
  v.eFast = 1.0;
  v.dFast = factor(0.4);
  v.eLong = 1.0;
  v.dLong = factor(longDecay);
  v.rel = 1.0;
  v.dRel = factor(releaseSeconds);
}

void KeyboardSynth::apply(const Event& e, double sampleRate, int64_t nowNs) noexcept {
  switch (e.kind) {
    case Event::Kind::on: {
      if (nowNs - e.hostNs > staleNs) {
        eventsDropped.add(1);
        return;
      }
      for (auto& v : voices_) {
        if (v.active && v.note == e.note && !v.released) {
          v.sustained = false;
          v.released = true;
        }
      }
      Voice& v = voices_[static_cast<size_t>(allocateVoice())];
      startVoice(v, e.note, e.velocity / 127.0, sampleRate);
      notesPlayed.add(1);
      return;
    }
    case Event::Kind::off:
      for (auto& v : voices_) {
        if (v.active && v.note == e.note && v.keyDown) {
          v.keyDown = false;
          if (sustain_) {
            v.sustained = true;
          } else {
            v.sustained = false;
            v.released = true;
          }
        }
      }
      return;
    case Event::Kind::allOff:
      sustain_ = false;
      for (auto& v : voices_) {
        if (!v.active) continue;
        v.keyDown = false;
        v.sustained = false;
        v.released = true;
      }
      return;
    case Event::Kind::pedalDown:
      sustain_ = true;
      return;
    case Event::Kind::pedalUp:
      sustain_ = false;
      for (auto& v : voices_) {
        if (v.active && v.sustained) {
          v.sustained = false;
          v.released = true;
        }
      }
      return;
  }
}

namespace {

using Voice = KeyboardSynth::Voice;

__attribute__((always_inline)) inline void renderVoiceBody(Voice& v, float* out,
                                                           int64_t frames) noexcept {
  // The envelopes and the phase are recurrences, cheap but sequential; the
  // sines are independent per sample. So each chunk first steps the
  // recurrences, then evaluates the tone of all its samples side by side.
  constexpr int64_t kChunk = 64;
  double theta[kChunk], amplitude[kChunk], bodyDepth[kChunk], tineDepth[kChunk], tineMix[kChunk];
  int64_t k = v.k;
  double phase = v.phase;
  double rel = v.rel, eLong = v.eLong, eFast = v.eFast;
  double eTineLevel = v.eTineLevel, eTine = v.eTine, eBody = v.eBody;
  const bool released = v.released;
  for (int64_t done = 0; done < frames; done += kChunk) {
    const int64_t n = std::min(kChunk, frames - done);
    for (int64_t j = 0; j < n; ++j) {
      const double a = static_cast<double>(k) < v.attackFrames ? k / v.attackFrames : 1.0;
      amplitude[j] = rel * (0.5 * eFast + 0.5 * eLong) * v.vAmp * a;
      theta[j] = kTwoPi * phase;
      bodyDepth[j] = v.vIdx * (1.5 * eBody + 0.3);
      tineDepth[j] = 1.2 * v.vIdx * eTine;
      tineMix[j] = v.tineLevel * eTineLevel;
      ++k;
      if (released) rel *= v.dRel;
      eLong *= v.dLong;
      eFast *= v.dFast;
      eTineLevel *= v.dTineLevel;
      eTine *= v.dTine;
      eBody *= v.dBody;
      phase += v.inc;
      if (phase >= 1.0) phase -= 1.0;
    }
    float* o = out + done;
    for (int64_t j = 0; j < n; ++j) {
      const double th = theta[j];
      const double body = voiceSin(th + bodyDepth[j] * voiceSin(th));
      const double tine = voiceSin(th + tineDepth[j] * voiceSin(14.0 * th));
      o[j] +=
          static_cast<float>(KeyboardSynth::voiceScale * amplitude[j] * (body + tineMix[j] * tine));
    }
  }
  v.k = k;
  v.phase = phase;
  v.rel = rel;
  v.eLong = eLong;
  v.eFast = eFast;
  v.eTineLevel = eTineLevel;
  v.eTine = eTine;
  v.eBody = eBody;
}

// Built twice, for the baseline processor and for AVX2 (chosen once, when the
// synth is made): the tone loop then runs four samples per instruction. Without
// contraction (ISO mode) both give the same samples.
__attribute__((target("avx2"))) void renderVoiceWide(Voice& v, float* out,
                                                     int64_t frames) noexcept {
  renderVoiceBody(v, out, frames);
}

void renderVoiceBase(Voice& v, float* out, int64_t frames) noexcept {
  renderVoiceBody(v, out, frames);
}

}  // namespace

void KeyboardSynth::renderVoice(Voice& v, float* out, int64_t frames) noexcept {
  if (wide_) {
    renderVoiceWide(v, out, frames);
  } else {
    renderVoiceBase(v, out, frames);
  }
}

void KeyboardSynth::render(int64_t frames, double sampleRate, int64_t nowNs, float* const* outputs,
                           int64_t channels, int64_t offset) noexcept {
  float g = gain.load();
  // A gain that is not a number counts as off.
  if (std::isnan(g)) g = 0.0f;

  if (g > 0.0f) {
    while (auto e = events_.pop()) apply(*e, sampleRate, nowNs);
  } else if (previousGain_ > 0.0f && voicesSounding.load() >= 1) {
    while (events_.pop()) {
    }
    // This block still sounds, fading out to silence.
  } else {
    while (events_.pop()) {
    }
    if (voicesSounding.load() != 0) silenceAll();
    previousGain_ = g >= 0.0f ? g : 0.0f;
    return;
  }

  if (frames > scratchFrames && channels >= 1) frames = scratchFrames;
  if (frames < 1 || channels < 1) return;

  float* scratch = scratch_.get();
  std::fill(scratch, scratch + frames, 0.0f);
  int64_t sounding = 0;
  for (auto& v : voices_) {
    if (!v.active) continue;
    renderVoice(v, scratch, frames);
    if (v.rel * v.vAmp * (0.5 * v.eFast + 0.5 * v.eLong) < 0.0001) {
      v.active = false;
    } else {
      ++sounding;
    }
  }
  voicesSounding.store(sounding);

  const float p = previousGain_;
  previousGain_ = g;
  const float step = (g - p) / static_cast<float>(frames);

  const int64_t r = routing.load();
  const int64_t first = r >> 8;
  const int64_t code = r & 0xFF;
  int64_t left;
  int64_t right = -1;
  if (code <= 1) {
    left = (first < 0 || first + 1 > channels) ? 0 : first;
  } else {
    left = (first < 0 || first + 2 > channels) ? 0 : first;
    if (left + 2 <= channels) right = left + 1;
  }

  float* outLeft = outputs[left] + offset;
  float* outRight = right >= 0 ? outputs[right] + offset : nullptr;
  for (int64_t j = 0; j < frames; ++j) {
    const float x = limit(scratch[j]);
    // The ramp is taken from its start at every frame rather than summed, so
    // the last frame lands exactly on the new gain (0 when switching off).
    const float running = j + 1 == frames ? g : p + step * static_cast<float>(j + 1);
    outLeft[j] += running * x;
    if (outRight) outRight[j] += running * x;
  }

  if (g <= 0.0f) silenceAll();
}

}  // namespace tavrin
