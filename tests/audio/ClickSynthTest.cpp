#include "TavrinCore/audio/ClickSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "TavrinCore/audio/ClickTrack.h"
#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "support/ListenFile.h"
#include "support/RealtimeGuard.h"

namespace tavrin {

namespace {

constexpr double kRate = 48000.0;

// The click as written down: A·e^(−180 t)·sin(ωt), rounded to a float.
float formula(int64_t i, double amplitude, double hz) {
  const double t = static_cast<double>(i) / kRate;
  if (t >= 0.03) return 0.0f;
  return static_cast<float>(amplitude * std::exp(-180.0 * t) * std::sin(2 * M_PI * hz * t));
}

struct Rendered {
  std::vector<float> left, right;
};

Rendered renderBlock(ClickSynth& synth, const TempoMap& map, int64_t start, int64_t frames,
                     float gain = 1.0f) {
  Rendered r{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
  RealtimeScope scope;
  synth.render(map, kRate, start, frames, gain, r.left.data(), r.right.data());
  return r;
}

// 4/4 at 120, then from bar 3 (index 2) 6/8, with a ramp to 90 over bar 4.
TempoMap changingMap() {
  return TempoMap({{0, 120.0, std::nullopt, std::nullopt},
                   {3 * 3840, 120.0, 90.0, 2880},
                   {3 * 3840 + 2880, 90.0, std::nullopt, std::nullopt}},
                  {{0, {4, 4}}, {2, {6, 8}}});
}

}  // namespace

TEST(ClickSynth, ClicksFollowTheFormulaWithAccentsOnBarStarts) {
  const TempoMap map;  // 120 BPM, 4/4
  ClickSynth synth;
  const auto r = renderBlock(synth, map, 0, 96000 + 2000);
  struct Case {
    const char* name;
    int64_t onset;
    double amplitude, hz;
  };
  const Case cases[] = {
      {"bar 1 accent", 0, 0.8, 1600},
      {"beat 2", 24000, 0.5, 1000},
      {"beat 4", 72000, 0.5, 1000},
      {"bar 2 accent", 96000, 0.8, 1600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int64_t i : {0, 1, 7, 100, 777, 1440}) {
      EXPECT_EQ(r.left[c.onset + i], formula(i, c.amplitude, c.hz)) << i;
      EXPECT_EQ(r.right[c.onset + i], r.left[c.onset + i]);
    }
    EXPECT_EQ(r.left[c.onset + 1441], 0.0f);  // the burst spans 1441 samples
    if (c.onset > 0) {
      EXPECT_EQ(r.left[c.onset - 1], 0.0f);
    }
  }
  EXPECT_EQ(ClickTrack::burstFrames(kRate), 1441);
  EXPECT_EQ(test::inRealtime([] { return ClickTrack::burstSample(100, kRate, true); }),
            formula(100, 0.8, 1600));
  EXPECT_EQ(test::inRealtime([] { return ClickTrack::burstSample(7, kRate, false); }),
            formula(7, 0.5, 1000));
  EXPECT_EQ(synth.onsetsRendered, 5);
}

TEST(ClickSynth, BlocksCarryBurstTailsAndCountEachOnsetOnce) {
  const TempoMap map;
  ClickSynth synth;
  auto tail = renderBlock(synth, map, 1000, 512);
  EXPECT_EQ(tail.left[0], formula(1000, 0.8, 1600));
  EXPECT_EQ(tail.left[440], formula(1440, 0.8, 1600));
  EXPECT_EQ(tail.left[441], 0.0f);
  EXPECT_EQ(synth.onsetsRendered, 0);  // the burst began before the block

  auto after = renderBlock(synth, map, 1441, 512);
  for (float s : after.left) ASSERT_EQ(s, 0.0f);

  auto onset = renderBlock(synth, map, 23900, 512);
  EXPECT_EQ(synth.onsetsRendered, 1);
  renderBlock(synth, map, 24412, 512);
  EXPECT_EQ(synth.onsetsRendered, 1);
  EXPECT_EQ(onset.left[100], 0.0f);  // sin(0)
  EXPECT_EQ(onset.left[101], formula(1, 0.5, 1000));

  // Before the song start, and without gain: nothing.
  auto early = renderBlock(synth, map, -600, 512);
  for (float s : early.left) ASSERT_EQ(s, 0.0f);
  auto silent = renderBlock(synth, map, 0, 2000, 0.0f);
  for (float s : silent.left) ASSERT_EQ(s, 0.0f);
  auto nan = renderBlock(synth, map, 0, 2000, std::nanf(""));
  for (float s : nan.left) ASSERT_EQ(s, 0.0f);

  // Gain scales, and the synth adds to what the buffer holds.
  std::vector<float> l(100, 0.25f), rr(100, 0.25f);
  {
    RealtimeScope scope;
    synth.render(map, kRate, 24000, 100, 0.5f, l.data(), rr.data());
  }
  EXPECT_EQ(l[7], 0.25f + 0.5f * formula(7, 0.5, 1000));
}

TEST(ClickSynth, SubdivisionsAddSofterClicksBetweenBeats) {
  const TempoMap map;
  for (int64_t subdivisions : {0, -3}) {
    ClickSynth plain;
    plain.subdivisions = subdivisions;
    auto r = renderBlock(plain, map, 0, 24000);
    EXPECT_EQ(r.left[12000 + 5], 0.0f) << subdivisions;
  }
  ClickSynth two;
  two.subdivisions = 2;
  auto r = renderBlock(two, map, 0, 48000);
  // Half a beat is 480 ticks: frame 12000 at 120 BPM.
  for (int64_t i : {1, 50, 700}) EXPECT_EQ(r.left[12000 + i], formula(i, 0.5, 1000) * 0.4f) << i;
  EXPECT_EQ(r.left[24000 + 50], formula(50, 0.5, 1000));
  EXPECT_EQ(two.onsetsRendered, 2);  // subdivisions are not counted
}

TEST(ClickSynth, MeterChangesAndRampsPlaceEveryClick) {
  const TempoMap map = changingMap();
  ClickSynth synth;
  const int64_t total = map.frame(6 * 3840, kRate);
  auto r = renderBlock(synth, map, 0, total);
  const auto beats = ClickTrack::beats(map, kRate, static_cast<double>(total) / kRate);
  // From bar 3 on the beats are eighths: 480 ticks, six to the bar.
  int sixEight = 0;
  for (size_t i = 1; i < beats.size(); ++i) {
    if (beats[i - 1].tick >= 2 * 3840) {
      EXPECT_EQ(beats[i].tick - beats[i - 1].tick, 480);
      ++sixEight;
    }
  }
  EXPECT_GT(sixEight, 10);
  for (const auto& b : beats) {
    SCOPED_TRACE(b.tick);
    EXPECT_EQ(b.frame, map.frame(b.tick, kRate));
    EXPECT_EQ(b.isDownbeat, map.position(b.tick).beat == 1);
    const double amp = b.isDownbeat ? 0.8 : 0.5;
    const double hz = b.isDownbeat ? 1600 : 1000;
    EXPECT_EQ(r.left[b.frame + 33], formula(33, amp, hz));
  }
  // Bar 3's first eighth is an accent.
  EXPECT_TRUE(std::find_if(beats.begin(), beats.end(), [](const ClickTrack::Beat& b) {
                return b.tick == 2 * 3840 && b.isDownbeat;
              }) != beats.end());
  test::writeListenFile("ClickSynth.meterChange", {r.left, r.right}, kRate);
}

TEST(ClickSynth, BlockSizesNeverChangeTheSound) {
  const TempoMap map = changingMap();
  const int64_t total = map.frame(6 * 3840, kRate);
  auto play = [&](bool randomBlocks, int64_t subdivisions) {
    ClickSynth synth;
    synth.subdivisions = subdivisions;
    std::vector<float> left(total, 0.0f), right(total, 0.0f);
    std::mt19937 random(11);
    for (int64_t done = 0; done < total;) {
      int64_t n = randomBlocks ? std::uniform_int_distribution<int64_t>(1, 2048)(random) : 512;
      n = std::min(n, total - done);
      RealtimeScope scope;
      synth.render(map, kRate, done, n, 0.7f, left.data() + done, right.data() + done);
      done += n;
    }
    return std::make_pair(left, synth.onsetsRendered);
  };
  for (int64_t subdivisions : {1, 3}) {
    SCOPED_TRACE(subdivisions);
    const auto fixed = play(false, subdivisions);
    const auto random = play(true, subdivisions);
    EXPECT_EQ(fixed.first, random.first);
    EXPECT_EQ(fixed.second, random.second);
  }
}

TEST(ClickTrack, BeatsOfASong) {
  const TempoMap map;
  const auto beats = ClickTrack::beats(map, kRate, 2.0);
  const std::vector<ClickTrack::Beat> expected = {
      {0, 0, true}, {960, 24000, false}, {1920, 48000, false}, {2880, 72000, false}};
  EXPECT_EQ(beats, expected);
  EXPECT_TRUE(ClickTrack::beats(map, 0.0, 2.0).empty());
  EXPECT_TRUE(ClickTrack::beats(map, kRate, 0.0).empty());
}

}  // namespace tavrin
