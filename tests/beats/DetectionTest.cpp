// Beat detection on generated band loops whose beats are known exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TavrinCore/beats/BeatDetect.h"
#include "TavrinCore/beats/OnsetFeatures.h"
#include "beats/GeneratedMusic.h"
#include "support/TempDir.h"

using namespace tavrin;
using tavrin::test::BandLoop;

namespace {

BeatAnalysis::Features analyse(const BandLoop& loop, const std::string& name) {
  const auto file = test::outputFolder() / "beats" / (name + ".wav");
  EXPECT_TRUE(loop.write(file));
  return BeatAnalysis::features(file);
}

std::vector<double> timesOf(const BeatDetection& d) {
  std::vector<double> out;
  for (const auto& b : d.beats) out.push_back(b.seconds);
  return out;
}

// Largest distance from a detected beat to the nearest true beat, over the
// true beats' span.
double worstError(const std::vector<double>& truth, const std::vector<double>& found) {
  double worst = 0;
  for (const double f : found) {
    if (f < truth.front() - 0.1 || f > truth.back() + 0.1) continue;
    double nearest = std::numeric_limits<double>::infinity();
    for (const double t : truth) nearest = std::min(nearest, std::abs(t - f));
    worst = std::max(worst, nearest);
  }
  return worst;
}

}  // namespace

TEST(BeatDetection, SteadyLoopLandsOnAnExactGrid) {
  BandLoop loop;
  loop.map = test::steadyMap(128);
  loop.seconds = 30;
  const auto d = BeatAnalysis::detect(analyse(loop, "steady128"), 4);
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->gridBPM);
  EXPECT_EQ(*d->gridBPM, 128.0);
  EXPECT_EQ(d->tempoBPM, 128.0);
  ASSERT_GT(d->beats.size(), 50u);
  for (size_t i = 1; i < d->beats.size(); ++i)
    EXPECT_NEAR(d->beats[i].seconds - d->beats[i - 1].seconds, 60.0 / 128.0, 1e-9);
  const auto truth = loop.beatTimes();
  EXPECT_LT(worstError(truth, timesOf(*d)), 0.010);
  EXPECT_GE(test::beatFMeasure(truth, timesOf(*d)), 0.95);
}

TEST(BeatDetection, SwungHatsStayOnTheQuarterNotes) {
  BandLoop loop;
  loop.map = test::steadyMap(97);
  loop.swing = true;
  loop.seconds = 30;
  const auto d = BeatAnalysis::detect(analyse(loop, "swung97"), 4);
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->tempoBPM, 97.0, 1e-9);
  EXPECT_GE(test::beatFMeasure(loop.beatTimes(), timesOf(*d)), 0.95);
}

TEST(BeatDetection, RampIsTrackedWithoutAGrid) {
  BandLoop loop;
  loop.map = test::rampMap(100, 110, 64);
  loop.seconds = 36;
  const auto d = BeatAnalysis::detect(analyse(loop, "ramp100to110"), 4);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->gridBPM);
  const auto truth = loop.beatTimes();
  EXPECT_LT(worstError(truth, timesOf(*d)), 0.070);
  EXPECT_GE(test::beatFMeasure(truth, timesOf(*d)), 0.95);
}

TEST(BeatDetection, KickOnTheFirstBeatFindsTheBar) {
  BandLoop loop;
  loop.map = test::steadyMap(120);
  loop.kick = BandLoop::Kick::firstOnly;
  loop.startBeat = 2;  // the audio starts on beat 3
  loop.seconds = 30;
  const auto d = BeatAnalysis::detect(analyse(loop, "kickOnOne"), 4);
  ASSERT_TRUE(d);
  ASSERT_FALSE(d->beats.empty());
  // The detected beat that starts a bar is a true downbeat.
  const auto truth = loop.beatTimes();
  const double down = d->beats[static_cast<size_t>(d->downbeatPhase)].seconds;
  size_t nearest = 0;
  for (size_t i = 0; i < truth.size(); ++i)
    if (std::abs(truth[i] - down) < std::abs(truth[nearest] - down)) nearest = i;
  EXPECT_NEAR(truth[nearest], down, 0.03);
  EXPECT_EQ((static_cast<int64_t>(nearest) - loop.firstDownbeat()) % 4, 0);
  EXPECT_EQ(d->downbeatPhase, 2);
}

TEST(BeatDetection, SilenceAndShortInputFindNothing) {
  EXPECT_FALSE(BeatAnalysis::detect(BeatAnalysis::features(std::vector<float>(44100, 0.0f)), 4));
  EXPECT_FALSE(BeatAnalysis::detect(BeatAnalysis::Features::empty(), 4));
}
