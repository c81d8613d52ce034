// The stages of beat detection on small hand-made curves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TavrinCore/beats/BeatDetect.h"
#include "TavrinCore/beats/BeatGrid.h"
#include "TavrinCore/beats/BeatTracking.h"
#include "TavrinCore/beats/DownbeatPhase.h"
#include "TavrinCore/beats/TempoEstimation.h"

using namespace tavrin;
namespace BA = tavrin::BeatAnalysis;

namespace {

// A click curve: 1 every `period` frames (rounded), 0 elsewhere.
std::vector<float> clicks(size_t frames, double period, double start = 0) {
  std::vector<float> c(frames, 0.0f);
  for (double x = start; x < static_cast<double>(frames); x += period)
    c[static_cast<size_t>(std::llround(x)) < frames ? static_cast<size_t>(std::llround(x))
                                                    : frames - 1] = 1.0f;
  return c;
}

}  // namespace

TEST(TempoEstimation, PreparedCurve) {
  EXPECT_TRUE(BA::prepared({}).empty());
  for (const float v : BA::prepared(std::vector<float>(100, 3.0f))) EXPECT_EQ(v, 0.0f);
  std::vector<float> spike(100, 0.0f);
  spike[50] = 45.0f;
  const auto p = BA::prepared(spike);
  EXPECT_FLOAT_EQ(p[50], 44.0f);
  EXPECT_EQ(p[49], 0.0f);
  EXPECT_EQ(p[51], 0.0f);
}

TEST(TempoEstimation, ClickTrackAt120) {
  EXPECT_FALSE(BA::estimateTempo(BA::prepared(clicks(175, 43.06640625))));
  EXPECT_FALSE(BA::estimateTempo(std::vector<float>(2000, 0.0f)));
  const auto est = BA::estimateTempo(BA::prepared(clicks(2000, 43.06640625)));
  ASSERT_TRUE(est);
  EXPECT_NEAR(est->periodFrames, 43.07, 0.5);
  EXPECT_NEAR(est->bpm, 120, 1.5);
  ASSERT_EQ(est->alternatives.size(), 2u);
  std::vector<double> bpms = {est->alternatives[0].bpm, est->alternatives[1].bpm};
  std::sort(bpms.begin(), bpms.end());
  EXPECT_NEAR(bpms[0], est->bpm / 2, 1e-9);
  EXPECT_NEAR(bpms[1], est->bpm * 2, 1e-9);
  EXPECT_GE(est->alternatives[0].share, est->alternatives[1].share);
}

TEST(TempoEstimation, WindowsAndSteadiness) {
  const auto c = BA::prepared(clicks(689, 43.06640625));
  EXPECT_TRUE(BA::periodWindows(c, 43).empty());
  EXPECT_EQ(BA::localPeriods(c, 43), std::vector<double>(689, 43));
  const auto one = BA::periodWindows(BA::prepared(clicks(690, 43.06640625)), 43);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].centre, 344);
  EXPECT_NEAR(one[0].period, 43.07, 0.5);

  auto windows = [](std::vector<double> periods) {
    std::vector<BA::PeriodWindow> w;
    for (size_t i = 0; i < periods.size(); ++i)
      w.push_back({static_cast<int64_t>(344 + 43 * i), periods[i], 1.0, 10.0});
    return w;
  };
  EXPECT_TRUE(BA::isSteady(windows({40, 80, 40, 20})));
  EXPECT_FALSE(BA::isSteady(windows({40, 40, 40})));
  EXPECT_FALSE(BA::isSteady(windows({40, 47, 40, 33, 41})));
  const auto curve = BA::periodCurve(windows({40, 50}), 500, 43);
  EXPECT_EQ(curve[0], 40);
  EXPECT_EQ(curve[344], 40);
  EXPECT_DOUBLE_EQ(curve[344 + 43], 50);
  EXPECT_DOUBLE_EQ(curve[344 + 20], 40 + 10 * 20.0 / 43);
}

TEST(BeatTracking, ClicksAreTrackedAndRunsSplitAtGaps) {
  EXPECT_TRUE(BA::trackBeats(std::vector<float>(4, 1.0f), 43).empty());
  EXPECT_TRUE(BA::trackBeats(std::vector<float>(100, 1.0f), 1.5).empty());
  const auto beats = BA::trackBeats(clicks(1000, 43, 10), 43);
  ASSERT_FALSE(beats.empty());
  EXPECT_EQ(beats.front(), 10);
  EXPECT_EQ(beats.back(), 10 + 43 * 23);  // the first and last clicks stay
  for (size_t i = 1; i < beats.size(); ++i) EXPECT_EQ(beats[i] - beats[i - 1], 43);

  using R = std::vector<BA::BeatRange>;
  EXPECT_EQ(BA::beatRuns({0, 40, 80, 130, 170}), (R{{0, 5}}));
  EXPECT_EQ(BA::beatRuns({0, 40, 80, 140, 180}), (R{{0, 3}, {3, 5}}));
  EXPECT_EQ(BA::beatRuns({0, 40}), (R{{0, 2}}));
}

TEST(BeatTracking, RefineAndBandMeasures) {
  const std::vector<float> none;
  EXPECT_DOUBLE_EQ(BA::refine(86, none, {0}, 0.5), 86 / 86.1328125);
  const std::vector<float> flat(2000, 1.0f);
  std::vector<double> prefix(flat.size() + 1, 0.0);
  for (size_t j = 0; j < flat.size(); ++j) prefix[j + 1] = prefix[j] + flat[j];
  EXPECT_DOUBLE_EQ(BA::refine(86, flat, prefix, 0.5), 86 / 86.1328125);
  // A step of energy 10 blocks after the beat's block: the beat moves onto it.
  std::vector<float> step(2000, 0.01f);
  for (size_t j = 700; j < step.size(); ++j) step[j] = 1.0f;
  for (size_t j = 0; j < step.size(); ++j) prefix[j + 1] = prefix[j] + step[j];
  const double refined = BA::refine(86, step, prefix, 0.5);
  EXPECT_NEAR(refined, (700 - 2 + 0.5) / 689.0625, 2.0 / 689.0625);
  EXPECT_LE(std::abs(refined - 86 / 86.1328125), (24 + 1) / 689.0625);

  const std::vector<float> band = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(BA::bandMean({}, 0.1), 0.0);
  EXPECT_DOUBLE_EQ(BA::bandMean(band, 0.0), (1 + 2 + 3 + 4 + 5 + 6) / 6.0);
  EXPECT_DOUBLE_EQ(BA::bandMean(band, 1.0), 8);  // no frame in the window: clamped
  EXPECT_DOUBLE_EQ(BA::curvePeak(band, 2 / 86.1328125), 4);
  EXPECT_EQ(BA::curvePeakFrame({}, 3), 0.0f);
  EXPECT_FALSE(BA::hasKick(BA::Features::empty(), {1, 2, 3}));
}

TEST(BeatTracking, HalfBeatCorrectionMovesBeatsOntoTheKick) {
  // Low band strong half-way between the tracked beats.
  BA::Features f;
  std::vector<int64_t> beats;
  for (int64_t i = 0; i < 20; ++i) beats.push_back(30 + 40 * i);
  std::vector<float> low(900, 0.0f);
  for (int64_t i = 0; i < 21; ++i) {
    low[static_cast<size_t>(10 + 40 * i)] = 2.0f;
    low[static_cast<size_t>(30 + 40 * std::min<int64_t>(i, 19))] = 1.0f;
  }
  const auto out = BA::correctHalfBeats(beats, f, low, 40, false);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), 10);
  for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i] - out[i - 1], 40);
  // Too short a flagged stretch is left alone.
  std::vector<int64_t> few = {30, 70, 110, 150, 190};
  EXPECT_EQ(BA::correctHalfBeats(few, f, std::vector<float>(900, 0.0f), 40, false), few);
}

TEST(DownbeatPhase, ZeroPhaseAndFallbacks) {
  BA::Features noPowers;
  const std::vector<float> flat(3000, 1.0f);
  auto beatsFrom = [](double start, double step, int count) {
    std::vector<double> t;
    for (int i = 0; i < count; ++i) t.push_back(start + step * i);
    return t;
  };
  EXPECT_EQ(BA::barPhase(beatsFrom(0, 0.5, 8), noPowers, flat, 1), 0);
  EXPECT_EQ(BA::barPhase(beatsFrom(0, 0.5, 3), noPowers, flat, 4), 0);
  EXPECT_EQ(BA::barPhase(beatsFrom(0, 0.5, 16), noPowers, flat, 4), 0);
  EXPECT_EQ(BA::barPhase(beatsFrom(1.0, 0.5, 16), noPowers, flat, 4), 2);
  // No zero phase: the strongest position wins.
  std::vector<float> curve(3000, 0.0f);
  for (int i = 0; i < 16; ++i) {
    const auto frame = static_cast<size_t>(std::llround((1.25 + 0.5 * i) * 86.1328125));
    curve[frame] = i % 4 == 3 ? 5.0f : 1.0f;
  }
  EXPECT_EQ(BA::barPhase(beatsFrom(1.25, 0.5, 16), noPowers, curve, 4), 3);
  EXPECT_EQ(BA::phaseMeans({1, 2, 3, 4, 5}, 2), (std::vector<double>{3, 3}));
  EXPECT_EQ(BA::phaseMeans({1}, 3), (std::vector<double>{1, 0, 0}));
}

TEST(BeatGrid, FitsNeedEnoughBeatsAndRoundTheTempo) {
  std::vector<double> t15;
  for (int i = 0; i < 15; ++i) t15.push_back(0.5 + 0.5 * i);
  EXPECT_FALSE(BA::fitGrid(t15, std::nullopt, 0.5));
  std::vector<double> t;
  for (int i = 0; i < 120; ++i) t.push_back(0.5 + 0.5 * i);
  const auto fit = BA::fitGrid(t, std::nullopt, 0.5);
  ASSERT_TRUE(fit);
  EXPECT_NEAR(fit->period, 0.5, 1e-9);
  EXPECT_NEAR(fit->share, 1.0, 1e-12);
  // The second half a third of a beat late: not one grid.
  std::vector<double> late = t;
  for (size_t i = 60; i < late.size(); ++i) late[i] += 0.5 / 3;
  EXPECT_FALSE(BA::fitGrid(late, std::nullopt, 0.5));

  // A click curve at 120 BPM gives a grid at exactly 120 over every click.
  BA::Features f;
  f.seconds = 61;
  f.onset = std::vector<float>(static_cast<size_t>(61 * 86.1328125), 0.0f);
  for (const double x : t) f.onset[static_cast<size_t>(std::llround(x * 86.1328125))] = 1.0f;
  const std::vector<double> strengths(t.size(), 1.0);
  const auto g = BA::gridBeats(f, f.onset, t, strengths, 4, 0.5);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->tempoBPM, 120.0);
  ASSERT_EQ(g->beats.size(), t.size());
  EXPECT_NEAR(g->beats.front().seconds, 0.5, 1e-6);
  EXPECT_NEAR(g->beats.back().seconds, 60.0, 1e-6);
}

TEST(BeatDetection, DoubledAndHalved) {
  BeatDetection d;
  d.tempoBPM = 60;
  d.beats = {{0, 1}, {1, 0.5f}, {2, 1}};
  d.beatsPerBar = 4;
  d.downbeatPhase = 1;
  d.gridBPM = 60;
  const auto twice = d.doubled();
  EXPECT_EQ(twice.tempoBPM, 120);
  EXPECT_EQ(twice.alternatives, std::vector<double>{60});
  ASSERT_EQ(twice.beats.size(), 5u);
  EXPECT_EQ(twice.beats[1], (BeatMark{0.5, 0}));
  EXPECT_EQ(twice.downbeatPhase, 2);
  EXPECT_EQ(twice.gridBPM, 120);
  const auto back = twice.halved();
  EXPECT_EQ(back.beats, d.beats);
  EXPECT_EQ(back.downbeatPhase, 1);
  BeatDetection three = d;
  three.beats = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};
  three.downbeatPhase = 3;
  const auto half = three.halved();
  EXPECT_EQ(half.beats.size(), 3u);
  EXPECT_EQ(half.beats[0].seconds, 1);
  EXPECT_EQ(half.downbeatPhase, 1);
}

TEST(BeatDetection, UnusableTempoHintsAreIgnored) {
  BA::TempoEstimate est;
  est.bpm = 120;
  est.periodFrames = 43.06640625;
  est.alternatives = {{240, 0.8}, {60, 0.3}};
  EXPECT_EQ(BA::alternativeTempos(121, est, std::nullopt),
            (std::vector<double>{121.0 * 2, 121.0 / 2}));
  EXPECT_EQ(BA::alternativeTempos(121, est, 100.0), std::vector<double>{120});
  for (const double hint :
       {std::nan(""), std::numeric_limits<double>::infinity(), 0.0, -120.0, 20.0, 400.0})
    EXPECT_EQ(BA::alternativeTempos(121, est, hint).size(), 2u) << hint;
}
