// Tempo maps derived from beat maps.
#include <gtest/gtest.h>

#include "TavrinCore/beatmap/TempoMapDerivation.h"

using namespace tavrin;
using Failure = TempoMapDerivation::Failure;

namespace {

BeatMap mapOf(std::vector<double> times, int64_t perBar = 4, int64_t first = 0,
              Meter meter = Meter::common()) {
  std::vector<BeatMark> beats;
  for (const double t : times) beats.push_back({t, 1});
  return BeatMap(beats, perBar, first, 1, meter, 0, {}, {}, std::nullopt);
}

std::vector<double> every(double period, int count, double start = 0) {
  std::vector<double> t;
  for (int i = 0; i < count; ++i) t.push_back(start + period * i);
  return t;
}

TempoEvent step(int64_t tick, double bpm) {
  TempoEvent e;
  e.tick = tick;
  e.bpm = bpm;
  return e;
}

Failure failureOf(const BeatMap& m) {
  try {
    TempoMapDerivation::map(m);
  } catch (const Failure& f) {
    return f;
  }
  ADD_FAILURE() << "derivation did not fail";
  return Failure::tooFewBeats();
}

}  // namespace

TEST(TempoMapDerivation, SteadyBeatsGiveOneTempo) {
  const TempoMap map = TempoMapDerivation::map(mapOf(every(0.5, 17)));
  EXPECT_EQ(map.tempoEvents(), std::vector<TempoEvent>{step(0, 120)});
  EXPECT_EQ(map.meterEvents(), (std::vector<MeterEvent>{{0, Meter::common()}}));
  EXPECT_EQ(map.firstBarNumber(), 1);
}

TEST(TempoMapDerivation, LeadIns) {
  // Bar one at beat 2: a 2/4 pickup of 1920 ticks.
  const TempoMap two = TempoMapDerivation::map(mapOf(every(0.5, 18), 4, 2));
  EXPECT_EQ(two.tempoEvents(), std::vector<TempoEvent>{step(0, 120)});
  EXPECT_EQ(two.meterEvents(), (std::vector<MeterEvent>{{0, {2, 4}}, {1, Meter::common()}}));
  EXPECT_EQ(two.firstBarNumber(), 0);
  EXPECT_NEAR(two.seconds(1920), 1.0, 1e-9);

  // Bar one 0.05 s in: no lead-in, the first bar is stretched back to 0.
  const TempoMap none = TempoMapDerivation::map(mapOf(every(0.5, 17, 0.05)));
  EXPECT_EQ(none.meterEvents().front().barIndex, 0);
  EXPECT_EQ(none.firstBarNumber(), 1);
  EXPECT_NEAR(none.seconds(3840), 2.05, 1e-3);

  // A quaver before bar one: a 1/8 bar of 480 ticks at the same tempo.
  const TempoMap quaver = TempoMapDerivation::map(mapOf(every(0.5, 17, 0.25)));
  EXPECT_EQ(quaver.meterEvents().front(), (MeterEvent{0, {1, 8}}));
  EXPECT_EQ(quaver.tempoEvents().front(), step(0, 120));
  EXPECT_NEAR(quaver.seconds(480), 0.25, 1e-9);
  EXPECT_EQ(quaver.firstBarNumber(), 0);

  // On a grid: the shortcut gives the same bars.
  BeatMap grid = mapOf(every(0.5, 18, 0), 4, 2);
  grid.gridBPM = 120;
  const TempoMap fromGrid = TempoMapDerivation::map(grid);
  EXPECT_EQ(fromGrid.tempoEvents(), std::vector<TempoEvent>{step(0, 120)});
  EXPECT_EQ(fromGrid.meterEvents(), two.meterEvents());

  EXPECT_EQ(TempoMapDerivation::leadIn(grid), (TempoMapDerivation::LeadIn{2, true}));
  EXPECT_EQ(TempoMapDerivation::leadIn(mapOf(every(0.5, 17, 0.3))),
            (TempoMapDerivation::LeadIn{1, false}));
  EXPECT_FALSE(TempoMapDerivation::leadIn(mapOf({1.0})));
}

TEST(TempoMapDerivation, IrregularBarsGetTheirOwnMeter) {
  BeatMap m = mapOf(every(0.5, 16));
  m.downbeats = std::vector<int64_t>{0, 4, 8, 11, 15};
  const TempoMap map = TempoMapDerivation::map(m);
  EXPECT_EQ(map.meterEvents(),
            (std::vector<MeterEvent>{{0, Meter::common()}, {2, {3, 4}}, {3, Meter::common()}}));
  EXPECT_EQ(map.tempoEvents(), std::vector<TempoEvent>{step(0, 120)});

  // 12/8 felt in four: a bar of three felt beats is 9/8.
  BeatMap compound = mapOf(every(0.5, 12), 4, 0, {12, 8});
  compound.downbeats = std::vector<int64_t>{0, 4, 7, 11};
  const TempoMap twelve = TempoMapDerivation::map(compound);
  EXPECT_EQ(twelve.meterEvents(),
            (std::vector<MeterEvent>{{0, {12, 8}}, {1, {9, 8}}, {2, {12, 8}}}));
  // A felt beat of 1440 ticks lasts half a second: 180 quarter notes a minute.
  EXPECT_EQ(twelve.tempoEvents().front().bpm, 180);
}

TEST(TempoMapDerivation, DriftRampsAndJumpsStep) {
  // Bars speeding up by 2 BPM each: ramps over the first beat.
  std::vector<double> t = {0};
  double bpm = 100;
  for (int bar = 0; bar < 4; ++bar, bpm += 2)
    for (int b = 0; b < 4; ++b) t.push_back(t.back() + 60 / bpm);
  const TempoMap ramps = TempoMapDerivation::map(mapOf(t));
  ASSERT_EQ(ramps.tempoEvents().size(), 4u);
  EXPECT_EQ(ramps.tempoEvents()[0], step(0, 100));
  for (size_t i = 1; i < 4; ++i) {
    const auto& e = ramps.tempoEvents()[i];
    EXPECT_EQ(e.tick, static_cast<int64_t>(3840 * i));
    EXPECT_EQ(e.rampTicks, 960);
    ASSERT_TRUE(e.endBPM);
    EXPECT_EQ(e.bpm, i == 1 ? 100 : *ramps.tempoEvents()[i - 1].endBPM);
  }
  // Every bar line lands on its downbeat.
  for (int bar = 1; bar <= 4; ++bar)
    EXPECT_NEAR(ramps.seconds(3840 * bar), t[static_cast<size_t>(4 * bar)], 0.002) << bar;

  // A 10 % jump between single bars is a step.
  std::vector<double> jump = every(0.5, 5);
  for (int b = 0; b < 4; ++b) jump.push_back(jump.back() + 60 / 132.0);
  const TempoMap stepped = TempoMapDerivation::map(mapOf(jump));
  ASSERT_EQ(stepped.tempoEvents().size(), 2u);
  EXPECT_EQ(stepped.tempoEvents()[1], step(3840, 132));

  // Two steady runs 2 BPM apart: a step at the second.
  std::vector<double> runs = every(0.5, 17);
  for (int b = 0; b < 16; ++b) runs.push_back(runs.back() + 60 / 122.0);
  const TempoMap twoRuns = TempoMapDerivation::map(mapOf(runs));
  EXPECT_EQ(twoRuns.tempoEvents(), (std::vector<TempoEvent>{step(0, 120), step(4 * 3840, 122)}));
}

TEST(TempoMapDerivation, Failures) {
  EXPECT_EQ(failureOf(mapOf({0.5})).kind(), Failure::Kind::tooFewBeats);
  EXPECT_EQ(failureOf(mapOf({0.5})).description(), "Too few beats to make a tempo map");
  EXPECT_EQ(failureOf(mapOf(every(0.5, 8), 4, -1)).kind(), Failure::Kind::tooFewBeats);
  const Failure backwards = failureOf(mapOf({1, 1.5, 2, 2.5, 0.5, 1}));
  EXPECT_EQ(backwards.kind(), Failure::Kind::invalid);
  EXPECT_EQ(backwards.description(), "The beats are not in order");
  const Failure fast = failureOf(mapOf(every(0.05, 9)));
  EXPECT_EQ(fast.kind(), Failure::Kind::tempoOutOfRange);
  EXPECT_EQ(fast.description(), "A bar's tempo (1200.0 BPM) is out of range");
  // A meter no tempo map can hold never divides by zero.
  EXPECT_EQ(failureOf(mapOf(every(0.5, 9), 4, 0, {4, 0})).kind(), Failure::Kind::invalid);
  EXPECT_EQ(failureOf(mapOf(every(0.5, 9), 4, 0, {4, 3})).kind(), Failure::Kind::invalid);
  EXPECT_EQ(failureOf(mapOf(every(0.5, 9), 99, 0, {1, 64})).kind(), Failure::Kind::invalid);
}
