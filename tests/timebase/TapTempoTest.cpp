#include <gtest/gtest.h>

#include "TavrinCore/timebase/TapTempo.h"

namespace tavrin {

namespace {

TempoEvent step(int64_t tick, double bpm) {
  return TempoEvent{tick, bpm, std::nullopt, std::nullopt};
}

std::optional<double> tapAll(TapTempo& tapper, std::initializer_list<double> times) {
  std::optional<double> last;
  for (double t : times) last = tapper.tap(t);
  return last;
}

}  // namespace

TEST(TapTempo, Series) {
  struct Case {
    const char* name;
    std::vector<double> taps;
    std::optional<double> bpm;
  };
  const Case cases[] = {
      {"three taps give nothing", {0.0, 0.5, 1.0}, std::nullopt},
      {"four steady taps", {0.0, 0.5, 1.0, 1.5}, 120.0},
      {"mean of uneven intervals, to 0.1", {0.0, 0.6, 1.1, 1.75}, 102.9},
      {"a long pause starts again", {0.0, 0.5, 1.0, 1.5, 4.0, 4.5, 5.0}, std::nullopt},
      {"after the pause, four taps", {0.0, 0.5, 1.0, 1.5, 4.0, 4.6, 5.2, 5.8}, 100.0},
      {"a tap at the same time starts again", {0.0, 0.5, 1.0, 1.0, 1.5, 2.0}, std::nullopt},
      {"an earlier tap starts again", {0.0, 0.5, 1.0, 0.2, 0.7, 1.2}, std::nullopt},
      {"too fast is clamped", {0.0, 0.15, 0.30, 0.45}, 300.0},
      {"a 2 s gap does not reset and is 30", {0.0, 2.0, 4.0, 6.0}, 30.0},
      {"slower than 30 cannot happen: resets", {0.0, 2.5, 5.0, 7.5}, std::nullopt},
      {"a time that is not a number starts again", {0.0, 0.5, NAN, 1.0, 1.5, 2.0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TapTempo tapper;
    std::optional<double> last;
    for (double t : c.taps) last = tapper.tap(t);
    if (c.bpm) {
      ASSERT_TRUE(last.has_value());
      EXPECT_DOUBLE_EQ(*last, *c.bpm);
    } else {
      EXPECT_EQ(last, std::nullopt);
    }
    EXPECT_EQ(tapper.bpm(), last);
  }
}

TEST(TapTempo, WindowHoldsTheLatestEight) {
  TapTempo tapper;
  for (int i = 0; i < 20; ++i) tapper.tap(i * 0.5);
  EXPECT_EQ(tapper.taps.size(), 8u);
  EXPECT_DOUBLE_EQ(tapper.taps.front(), 6.0);
  // A change to 100 BPM shows fully once all eight held taps are at the new
  // tempo (the last tap at 120 BPM is where the first 0.6 s interval starts).
  double t = 9.5;
  std::optional<double> bpm;
  for (int i = 0; i < 6; ++i) bpm = tapper.tap(t += 0.6);
  EXPECT_NE(bpm, 100.0);
  bpm = tapper.tap(t += 0.6);
  EXPECT_EQ(bpm, 100.0);
  tapper.reset();
  EXPECT_TRUE(tapper.taps.empty());
  EXPECT_EQ(tapAll(tapper, {1, 2, 3}), std::nullopt);
}

TEST(TapTempo, Rounded) {
  EXPECT_DOUBLE_EQ(TapTempo::rounded(102.857), 102.9);
  EXPECT_DOUBLE_EQ(TapTempo::rounded(102.85), 102.9);  // 1028.5 rounds away from zero
  EXPECT_DOUBLE_EQ(TapTempo::rounded(12), 30);
  EXPECT_DOUBLE_EQ(TapTempo::rounded(450), 300);
}

TEST(TapTempo, ScalesTheWholeMap) {
  const TempoMap map({step(0, 100), step(8 * 3840, 150)}, {MeterEvent{0, Meter::common()}}, 3);
  const auto scaled = TapTempo::map(map, 110);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->tempoEvents(),
            (std::vector<TempoEvent>{step(0, 110), step(8 * 3840, 150 * (110.0 / 100.0))}));
  EXPECT_NEAR(scaled->tempo(8 * 3840), 165, 1e-9);
  EXPECT_EQ(scaled->firstBarNumber(), 3);
  EXPECT_EQ(scaled->meterEvents(), map.meterEvents());

  // Scaled tempos are clamped to the map's range; the first takes the tap as it is.
  const TempoMap ramped({TempoEvent{0, 100, 900, 3840}, step(3840, 2)}, {MeterEvent{0, Meter{}}});
  const auto doubled = TapTempo::map(ramped, 200);
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled->tempoEvents()[0].endBPM, 999.0);
  EXPECT_EQ(doubled->tempoEvents()[0].rampTicks, 3840);
  EXPECT_EQ(doubled->tempoEvents()[1].bpm, 4.0);
  const auto halved = TapTempo::map(ramped, 0.5);
  EXPECT_EQ(halved, std::nullopt);  // a tap outside the map's range gives no map
  EXPECT_EQ(TapTempo::map(ramped, NAN), std::nullopt);
}

TEST(TapTempo, TapFromATick) {
  // 100 → 140 BPM over 3840 ticks, then 90 at 7680.
  const TempoMap map({TempoEvent{0, 100, 140, 3840}, step(7680, 90)}, {MeterEvent{0, Meter{}}});
  const auto cut = TapTempo::mapFrom(map, 120, 1920);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->tempoEvents(), (std::vector<TempoEvent>{TempoEvent{0, 100, 120, 1920},
                                                         step(1920, 120), step(7680, 90)}));
  EXPECT_DOUBLE_EQ(cut->tempo(1919), 100 + 20.0 * 1919 / 1920);
  EXPECT_DOUBLE_EQ(cut->tempo(5000), 120);

  // A tap at an event takes over its ramp (scaled); later events scale.
  const TempoMap stepped({step(0, 100), TempoEvent{3840, 80, 100, 960}, step(7680, 60)},
                         {MeterEvent{0, Meter{}}});
  const auto at = TapTempo::mapFrom(stepped, 120, 3840);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->tempoEvents(), (std::vector<TempoEvent>{
                                   step(0, 100), TempoEvent{3840, 120, 150, 960}, step(7680, 90)}));

  // Tick 0 (or before) scales the whole map.
  EXPECT_EQ(TapTempo::mapFrom(stepped, 50, 0), TapTempo::map(stepped, 50));
  EXPECT_EQ(TapTempo::mapFrom(stepped, 50, -20), TapTempo::map(stepped, 50));
  // A tap beyond the longest song gives no map.
  EXPECT_EQ(TapTempo::mapFrom(stepped, 50, INT64_MAX), std::nullopt);
}

TEST(TapTempo, BarLines) {
  const TempoMap map({step(0, 120)}, {MeterEvent{0, Meter{}}, MeterEvent{2, Meter{7, 8}}});
  struct Case {
    int64_t tick;
    int64_t line;
  };
  for (const Case& c : {Case{3840, 3840}, Case{3841, 7680}, Case{-100, 0}, Case{0, 0},
                        Case{7681, 7680 + 3360}, Case{7680 + 3360, 7680 + 3360}}) {
    SCOPED_TRACE(c.tick);
    EXPECT_EQ(TapTempo::barLine(c.tick, map), c.line);
  }
}

}  // namespace tavrin
