#pragma once

// A band loop written as audio with exactly known beats, for the beat
// analysis tests, benchmarks and the comparison program: kick, snare, hats,
// a bass line and a pad placed by a tempo map. Deterministic (own noise
// generator), no test framework needed.

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin::test {

struct BandLoop {
  // offBeat: on 1 and 3 and the syncopated off-beat after 2.
  enum class Kick { everyBeat, oneAndThree, firstOnly, offBeat };
  TempoMap map;
  int64_t beatsPerBar = 4;
  double seconds = 30;
  double sampleRate = 44100;
  Kick kick = Kick::oneAndThree;
  bool snare = true;
  bool hats = true;
  bool swing = false;  // off-beat eighths of the hats late, at two thirds of the beat
  // Hats per beat: 2 (eighths against quarter beats), 3 for a compound meter.
  int hatsPerBeat = 2;
  bool bass = true;
  bool pad = true;
  // The beat of the bar (from 0) that sounds at time 0.
  int64_t startBeat = 0;
  // Beats of the map counted from this many quarter notes in (6/8 feels in
  // dotted quarters: 1.5).
  double quartersPerBeat = 1.0;

  // The true beat times within the audio.
  std::vector<double> beatTimes() const {
    std::vector<double> out;
    for (int64_t k = 0;; ++k) {
      const double t = map.secondsAtExactTick(static_cast<double>(k) * 960.0 * quartersPerBeat);
      if (t > seconds) break;
      out.push_back(t);
    }
    return out;
  }
  // Index (into beatTimes) of the first beat that starts a bar.
  int64_t firstDownbeat() const { return (beatsPerBar - startBeat % beatsPerBar) % beatsPerBar; }

  std::vector<float> render() const {
    const auto frames = static_cast<size_t>(seconds * sampleRate);
    std::vector<float> out(frames, 0.0f);
    uint32_t noise = 0x12345678u;
    auto white = [&]() {
      noise = noise * 1664525u + 1013904223u;
      return static_cast<float>(static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
    };
    auto at = [&](double t) { return static_cast<int64_t>(std::llround(t * sampleRate)); };
    auto add = [&](int64_t start, int64_t length, auto&& voice) {
      for (int64_t i = 0; i < length; ++i) {
        const int64_t s = start + i;
        if (s < 0) continue;
        if (s >= static_cast<int64_t>(frames)) break;
        out[static_cast<size_t>(s)] += voice(static_cast<double>(i) / sampleRate);
      }
    };
    const std::vector<double> beats = beatTimes();
    const double lastGap =
        beats.size() > 1 ? beats[beats.size() - 1] - beats[beats.size() - 2] : 0.5;
    for (size_t k = 0; k < beats.size(); ++k) {
      const double t = beats[k];
      const double next = k + 1 < beats.size() ? beats[k + 1] : t + lastGap;
      const int64_t inBar = (static_cast<int64_t>(k) + startBeat) % beatsPerBar;
      bool kickHere = false;
      double kickAt = t;
      switch (kick) {
        case Kick::everyBeat:
          kickHere = true;
          break;
        case Kick::oneAndThree:
          kickHere = inBar % 2 == 0;
          break;
        case Kick::firstOnly:
          kickHere = inBar == 0;
          break;
        case Kick::offBeat:
          kickHere = inBar % 2 == 0 || inBar == 1;
          if (inBar == 1) kickAt = (t + next) / 2;
          break;
      }
      // A kick is a falling low sine with the beater's broadband click on top.
      if (kickHere)
        add(at(kickAt), at(0.3), [&](double x) {
          const double phase = 2 * M_PI * (45 * x + 250 * (1 - std::exp(-x / 0.02)) * 0.02);
          return static_cast<float>(0.9 * std::exp(-x / 0.12) * std::sin(phase) +
                                    0.8 * std::exp(-x / 0.02) * white());
        });
      if (snare && inBar % 2 == 1)
        add(at(t), at(0.2), [&](double x) {
          return static_cast<float>(std::exp(-x / 0.05) *
                                    (0.35 * white() + 0.25 * std::sin(2 * M_PI * 190 * x)));
        });
      if (hats) {
        float last = 0;
        double level = 0.08;
        auto hat = [&](double x) {
          const float w = white();
          const float high = w - last;
          last = w;
          return static_cast<float>(level * std::exp(-x / 0.02)) * high;
        };
        add(at(t), at(0.08), hat);
        // The off-beat hats are played lighter, as a drummer does.
        level = 0.06;
        if (hatsPerBeat == 2) {
          const double off = swing ? t + (next - t) * 2.0 / 3.0 : (t + next) / 2;
          add(at(off), at(0.08), hat);
        } else {
          for (int h = 1; h < hatsPerBeat; ++h)
            add(at(t + (next - t) * h / hatsPerBeat), at(0.08), hat);
        }
      }
      // The bass locks to the kick: a note with each kick, held to the next beat.
      if (bass && kickHere) {
        static constexpr double notes[] = {55.0, 55.0, 65.41, 73.42};
        const double f = notes[static_cast<size_t>(inBar) % 4];
        const int64_t length = at(std::max(next - t, 0.05));
        add(at(kickAt), length, [&](double x) {
          return static_cast<float>(0.25 * std::min(x / 0.01, 1.0) * std::exp(-x / 0.4) *
                                    std::sin(2 * M_PI * f * x));
        });
      }
    }
    // The pad, and a faint wash of room and cymbal noise under everything.
    if (pad)
      for (size_t i = 0; i < frames; ++i) {
        const double x = static_cast<double>(i) / sampleRate;
        out[i] += static_cast<float>(0.03 * (std::sin(2 * M_PI * 220 * x) +
                                             std::sin(2 * M_PI * 277.18 * x) +
                                             std::sin(2 * M_PI * 329.63 * x))) +
                  0.004f * white();
      }
    return out;
  }

  // Written as a stereo 16-bit WAV (both channels the same). False when the
  // file cannot be made.
  bool write(const std::filesystem::path& file) const {
    const std::vector<float> mono = render();
    std::filesystem::create_directories(file.parent_path());
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!sf) return false;
    std::vector<float> stereo(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i] * 0.7f;
    const auto written = sf_writef_float(sf, stereo.data(), static_cast<sf_count_t>(mono.size()));
    sf_close(sf);
    return written == static_cast<sf_count_t>(mono.size());
  }
};

// A tempo map at one tempo.
inline TempoMap steadyMap(double bpm, Meter meter = Meter::common()) {
  TempoEvent e;
  e.bpm = bpm;
  return TempoMap({e}, {MeterEvent{0, meter}});
}

// A tempo map ramping from one tempo to another over `quarters` quarter notes.
inline TempoMap rampMap(double from, double to, int64_t quarters) {
  TempoEvent e;
  e.bpm = from;
  e.endBPM = to;
  e.rampTicks = quarters * 960;
  return TempoMap({e}, {MeterEvent{0, Meter::common()}});
}

// Share of true beats matched by a detected beat within the tolerance, as an
// F-measure (each detected beat matches at most one true beat).
inline double beatFMeasure(const std::vector<double>& truth, const std::vector<double>& found,
                           double tolerance = 0.07) {
  if (truth.empty() || found.empty()) return 0;
  std::vector<bool> used(truth.size(), false);
  size_t hits = 0;
  for (const double f : found) {
    size_t best = truth.size();
    double bestDistance = tolerance;
    for (size_t i = 0; i < truth.size(); ++i) {
      const double d = std::abs(truth[i] - f);
      if (!used[i] && d <= bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    if (best < truth.size()) {
      used[best] = true;
      ++hits;
    }
  }
  const double precision = static_cast<double>(hits) / static_cast<double>(found.size());
  const double recall = static_cast<double>(hits) / static_cast<double>(truth.size());
  return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
}

}  // namespace tavrin::test
