#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/TimeMath.h"
#include "timebase/GeneratedMaps.h"

namespace tavrin {

namespace {

using VE = TempoMap::ValidationError;

TempoEvent step(int64_t tick, double bpm) {
  return TempoEvent{tick, bpm, std::nullopt, std::nullopt};
}

TempoEvent ramp(int64_t tick, double bpm, double endBPM, std::optional<int64_t> rampTicks = {}) {
  return TempoEvent{tick, bpm, endBPM, rampTicks};
}

MeterEvent meterAt(int64_t barIndex, int64_t numerator, int64_t denominator) {
  return MeterEvent{barIndex, Meter{numerator, denominator}};
}

TempoMap steady(double bpm, Meter meter = Meter::common(), int64_t firstBar = 1) {
  return TempoMap({step(0, bpm)}, {MeterEvent{0, meter}}, firstBar);
}

// Seconds of a ramp of d ticks from b0 with slope k, straight from the
// definition (tempo linear over ticks).
double rampSeconds(double b0, double b1, double length) {
  const double k = (b1 - b0) / length;
  return 60.0 / (k * 960.0) * std::log((b0 + k * length) / b0);
}

}  // namespace

TEST(Meter, BeatsBarsValidityAndText) {
  struct Case {
    Meter meter;
    int64_t beat, bar;
    bool valid;
    const char* text;
  };
  const Case cases[] = {
      {{4, 4}, 960, 3840, true, "4/4"},      {{7, 8}, 480, 3360, true, "7/8"},
      {{6, 8}, 480, 2880, true, "6/8"},      {{12, 8}, 480, 5760, true, "12/8"},
      {{3, 2}, 1920, 5760, true, "3/2"},     {{5, 16}, 240, 1200, true, "5/16"},
      {{99, 64}, 60, 5940, true, "99/64"},   {{100, 4}, 960, 96000, false, "100/4"},
      {{0, 4}, 960, 960, false, "0/4"},      {{5, 6}, 640, 3200, false, "5/6"},
      {{4, 128}, 30, 120, false, "4/128"},   {{4, 0}, 3840, 15360, false, "4/0"},
      {{4, -8}, 3840, 15360, false, "4/-8"}, {{4, 5000}, 1, 4, false, "4/5000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.meter.ticksPerBeat(), c.beat);
    EXPECT_EQ(c.meter.ticksPerBar(), c.bar);
    EXPECT_EQ(c.meter.isValid(), c.valid);
    EXPECT_EQ(c.meter.formatted(), c.text);
  }
}

TEST(TempoEvent, RampEnd) {
  struct Case {
    const char* name;
    TempoEvent event;
    std::optional<int64_t> next;
    std::optional<int64_t> end;
  };
  const Case cases[] = {
      {"step", step(0, 100), 7680, std::nullopt},
      {"end equal to start", ramp(0, 100, 100, 960), 7680, std::nullopt},
      {"ramp to the next event", ramp(0, 100, 120), 7680, 7680},
      {"shorter ramp", ramp(0, 100, 120, 960), 7680, 960},
      {"ramp past the next event stops there", ramp(0, 100, 120, 9000), 7680, 7680},
      {"last event without length never ramps", ramp(0, 100, 120), std::nullopt, std::nullopt},
      {"last event with length", ramp(100, 100, 120, 960), std::nullopt, 1060},
      {"zero length is no length", ramp(0, 100, 120, 0), 7680, 7680},
      {"negative length is no length", ramp(0, 100, 120, -5), 7680, 7680},
      {"huge length saturates", ramp(100, 100, 120, INT64_MAX), std::nullopt, INT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.event.rampEnd(c.next), c.end);
  }
}

TEST(MusicalPosition, Formatting) {
  EXPECT_EQ((MusicalPosition{3, 2, 240, 960, Meter::common()}).formatted(), "3.2.25");
  EXPECT_EQ((MusicalPosition{12, 1, 0, 960, Meter::common()}).formatted(), "12.1.00");
  EXPECT_EQ((MusicalPosition{1, 1, 959, 960, Meter::common()}).formatted(), "1.1.99");
  EXPECT_EQ((MusicalPosition{-2, 3, 160, 480, Meter{6, 8}}).formatted(), "-2.3.33");
  EXPECT_DOUBLE_EQ((MusicalPosition{1, 1, 240, 960, Meter::common()}).beatFraction(), 0.25);
  EXPECT_EQ((MusicalPosition{1, 1, 5, 0, Meter::common()}).formatted(), "1.1.00");
}

TEST(TempoMap, DefaultMapConversions) {
  const TempoMap map;
  EXPECT_EQ(map, TempoMap::defaultMap());
  EXPECT_EQ(map.tempoEvents(), std::vector<TempoEvent>{step(0, 120)});
  EXPECT_EQ(map.meterEvents(), std::vector<MeterEvent>{meterAt(0, 4, 4)});
  EXPECT_EQ(map.firstBarNumber(), 1);
  EXPECT_DOUBLE_EQ(map.seconds(960), 0.5);
  EXPECT_EQ(map.tick(2, 1), 3840);
  EXPECT_DOUBLE_EQ(map.seconds(2, 1), 2.0);
  EXPECT_EQ(map.position(3840).formatted(), "2.1.00");
  EXPECT_EQ(map.frame(960, 48000), 24000);
  EXPECT_EQ(map.frame(2, 2, 48000), 120000);
  EXPECT_EQ(map.tickAtFrame(24000, 48000), 960);
  EXPECT_EQ(map.musicalPosition(2.25).formatted(), "2.1.50");
  EXPECT_EQ(map.musicalPosition(int64_t{108000}, 48000.0).formatted(), "2.1.50");
}

TEST(TempoMap, FramesAreRoundedToTheNearestNotCutOff) {
  // Ticks whose exact time falls between two frames: the frame is the
  // nearest one, so truncating (or rounding up) shows as a frame off.
  struct Case {
    const char* name;
    double bpm;
    int64_t tick;
    double rate;
    int64_t frame;  // exact value in the comment
  };
  const Case cases[] = {
      {"120 BPM tick 1 at 44.1k", 120, 1, 44100, 23},         // 22.96875
      {"120 BPM tick 3 at 44.1k", 120, 3, 44100, 69},         // 68.90625
      {"120 BPM tick 17 at 44.1k", 120, 17, 44100, 390},      // 390.46875
      {"120 BPM tick 25 at 44.1k", 120, 25, 44100, 574},      // 574.21875
      {"100 BPM tick 1 at 44.1k", 100, 1, 44100, 28},         // 27.5625
      {"100 BPM tick 7 at 44.1k", 100, 7, 44100, 193},        // 192.9375
      {"100 BPM tick 11 at 44.1k", 100, 11, 44100, 303},      // 303.1875
      {"110 BPM one beat at 44.1k", 110, 960, 44100, 24055},  // 24054.545…
      {"110 BPM one bar at 44.1k", 110, 3840, 44100, 96218},  // 96218.18…
      {"137 BPM tick 5 at 48k", 137, 5, 48000, 109},          // 109.489…
      {"137 BPM tick 9 at 96k", 137, 9, 96000, 394},          // 394.160…
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(steady(c.bpm).frame(c.tick, c.rate), c.frame);
  }
  // The bar-and-beat form rounds the same way.
  EXPECT_EQ(steady(110).frame(1, 2, 44100), 24055);
  EXPECT_EQ(steady(110).frame(2, 1, 44100), 96218);
  // Inside a ramp, where no time is a whole frame by design.
  const TempoMap ramped({ramp(0, 100, 120, 7680)}, {meterAt(0, 4, 4)});
  for (const int64_t tick : {int64_t{1}, int64_t{481}, int64_t{3841}, int64_t{7679}}) {
    SCOPED_TRACE(tick);
    const double exact = 44100 * (60.0 / (100 * 960.0)) / (20.0 / 7680 / 100) *
                         std::log1p(20.0 / 7680 / 100 * static_cast<double>(tick));
    ASSERT_GT(std::fabs(exact - std::round(exact)), 0.01);
    EXPECT_EQ(ramped.frame(tick, 44100), std::llround(exact)) << exact;
  }
}

TEST(TempoMap, RampsAreLinearOverTicks) {
  // 100 → 120 BPM over two bars, then steady.
  const TempoMap map({ramp(0, 100, 120, 7680), step(15360, 90)}, {meterAt(0, 4, 4)});
  const double rampTime = rampSeconds(100, 120, 7680);
  EXPECT_NEAR(rampTime, 4.3757, 5e-5);
  EXPECT_DOUBLE_EQ(map.tempo(3840), 110.0);
  EXPECT_DOUBLE_EQ(map.tempo(7680), 120.0);
  EXPECT_DOUBLE_EQ(map.tempo(10000), 120.0);
  EXPECT_DOUBLE_EQ(map.tempo(15360), 90.0);
  EXPECT_NEAR(map.seconds(7680), rampTime, 1e-12);
  EXPECT_NEAR(map.exactTick(rampTime), 7680.0, 1e-6);
  EXPECT_EQ(map.tickAtSeconds(rampTime), 7680);
  EXPECT_NEAR(map.seconds(15360), rampTime + 7680 * 60.0 / (120 * 960), 1e-12);
  EXPECT_NEAR(map.seconds(16320), map.seconds(15360) + 60.0 / 90, 1e-12);
  // The table: the ramp, its steady tail at 120, then 90.
  ASSERT_EQ(map.tempoTable().size(), 3u);
  EXPECT_EQ(map.tempoTable()[1].startTick, 7680);
  EXPECT_DOUBLE_EQ(map.tempoTable()[1].bpm0, 120.0);
  EXPECT_DOUBLE_EQ(map.tempoTable()[0].slope, 20.0 / 7680);

  // Fractional ticks and their inverse inside the ramp.
  const double half = map.secondsAtExactTick(1000.5);
  EXPECT_GT(half, map.seconds(1000));
  EXPECT_LT(half, map.seconds(1001));
  EXPECT_NEAR(map.exactTick(half), 1000.5, 1e-6);
}

TEST(TempoMap, RampShapes) {
  struct Case {
    const char* name;
    std::vector<TempoEvent> events;
    int64_t tick;
    double tempo;
    double seconds;
  };
  const double toNext = rampSeconds(100, 140, 3840);
  const Case cases[] = {
      {"ramp past the next event stops there",
       {ramp(0, 100, 140, 9000), step(3840, 60)},
       3839,
       100 + 40.0 * 3839 / 3840,
       -1},
      {"ramp past the next event: next tempo",
       {ramp(0, 100, 140, 9000), step(3840, 60)},
       3840,
       60,
       toNext},
      {"ramp without length runs to the next", {ramp(0, 100, 140), step(3840, 60)}, 1920, 120, -1},
      {"zero length runs to the next", {ramp(0, 100, 140, 0), step(3840, 60)}, 1920, 120, -1},
      {"negative length runs to the next", {ramp(0, 100, 140, -1), step(3840, 60)}, 1920, 120, -1},
      {"shorter ramp then steady",
       {ramp(0, 100, 140, 960), step(3840, 60)},
       2000,
       140,
       rampSeconds(100, 140, 960) + 1040 * 60.0 / (140 * 960)},
      {"last event without length stays",
       {step(0, 90), ramp(960, 100, 140)},
       5000,
       100,
       0.5 * 120 / 90 + 4040 * 60.0 / (100 * 960)},
      {"last event with length ramps then holds",
       {ramp(0, 100, 50, 3840)},
       7680,
       50,
       rampSeconds(100, 50, 3840) + 3840 * 60.0 / (50 * 960)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempoMap map(c.events, {meterAt(0, 4, 4)});
    EXPECT_NEAR(map.tempo(c.tick), c.tempo, 1e-9);
    if (c.seconds >= 0) {
      EXPECT_NEAR(map.seconds(c.tick), c.seconds, 1e-9);
    }
  }
}

TEST(TempoMap, MetersAndPositions) {
  const TempoMap map({step(0, 120)}, {meterAt(2, 7, 8), meterAt(0, 4, 4), meterAt(4, 3, 4)});
  struct Case {
    int64_t tick;
    int64_t barIndex;
    const char* position;
    Meter meter;
  };
  const Case cases[] = {
      {0, 0, "1.1.00", {4, 4}},           {3839, 0, "1.4.99", {4, 4}},
      {7680, 2, "3.1.00", {7, 8}},        {7680 + 480, 2, "3.2.00", {7, 8}},
      {7680 + 3359, 2, "3.7.99", {7, 8}}, {7680 + 3360, 3, "4.1.00", {7, 8}},
      {7680 + 6720, 4, "5.1.00", {3, 4}}, {7680 + 6720 + 2880 + 960 + 240, 5, "6.2.25", {3, 4}},
      {-5, 0, "1.1.00", {4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tick);
    EXPECT_EQ(map.barIndex(c.tick), c.barIndex);
    EXPECT_EQ(map.position(c.tick).formatted(), c.position);
    EXPECT_EQ(map.meter(c.tick), c.meter);
  }
  EXPECT_EQ(map.tick(3, 1), 7680);
  EXPECT_EQ(map.tick(3, 2, 10), 8170);
  EXPECT_EQ(map.tick(5, 1), 7680 + 6720);
  // A beat past the bar runs on into the next bar; beat 0 counts as beat 1.
  EXPECT_EQ(map.tick(1, 5), 3840);
  EXPECT_EQ(map.tick(1, 0, -4), 0);
  EXPECT_EQ(map.meterTable()[1].startTick, 7680);
  EXPECT_EQ(map.meterTable()[2].startTick, 7680 + 6720);
}

TEST(TempoMap, FirstBarNumbers) {
  const TempoMap zero = steady(120, Meter::common(), 0);
  EXPECT_EQ(zero.position(0).formatted(), "0.1.00");
  EXPECT_EQ(zero.tick(0, 1, 0), 0);
  EXPECT_EQ(zero.tick(-3, 1, 0), 0);  // below the first bar counts as the first
  const TempoMap negative = steady(120, Meter::common(), -4);
  EXPECT_EQ(negative.position(3840 * 5).formatted(), "1.1.00");
  EXPECT_EQ(negative.tick(1, 1), 3840 * 5);
}

TEST(TempoMap, NegativeAndBrokenInputsCountAsStart) {
  const TempoMap map = steady(120);
  EXPECT_EQ(map.position(-5), map.position(0));
  EXPECT_EQ(map.tickAtSeconds(-1), 0);
  EXPECT_EQ(map.seconds(-100), 0.0);
  EXPECT_EQ(map.exactTick(std::nan("")), 0.0);
  EXPECT_EQ(map.tickAtSeconds(std::nan("")), 0);
  EXPECT_EQ(map.tickAtSeconds(INFINITY), TempoMap::maxTick);
  EXPECT_EQ(map.frame(960, 0), 0);
  EXPECT_EQ(map.frame(960, -48000), 0);
  EXPECT_EQ(map.frame(960, NAN), 0);
  EXPECT_EQ(map.tickAtFrame(48000, 0), 0);
  // Ticks beyond the longest song are clamped, never overflowing.
  EXPECT_EQ(map.barIndex(INT64_MAX), TempoMap::maxTick / 3840);
  EXPECT_EQ(map.tick(INT64_MAX, INT64_MAX, INT64_MAX), TempoMap::maxTick);
  EXPECT_EQ(map.tick(INT64_MIN, INT64_MIN, INT64_MIN), 0);
  EXPECT_EQ(map.tickAtBarIndex(INT64_MAX), TempoMap::maxTick);
  EXPECT_GT(map.frame(INT64_MAX, 192000), 0);
}

TEST(TempoMap, Validation) {
  struct Case {
    const char* name;
    std::vector<TempoEvent> tempo;
    std::vector<MeterEvent> meter;
    int64_t firstBar;
    VE error;
    const char* message;
  };
  const std::vector<MeterEvent> common{meterAt(0, 4, 4)};
  const Case cases[] = {
      {"duplicate tempo",
       {step(0, 120), step(1920, 100), step(1920, 90)},
       common,
       1,
       VE::duplicateTempo(1920),
       "Two tempo events at tick 1920."},
      {"no meter",
       {step(0, 120)},
       {},
       1,
       VE::noMeterAtStart(),
       "The meter list needs an event at bar index 0."},
      {"meter not at bar 0",
       {step(0, 120)},
       {meterAt(1, 4, 4)},
       1,
       VE::noMeterAtStart(),
       "The meter list needs an event at bar index 0."},
      {"tempo list starts late",
       {step(480, 120)},
       common,
       1,
       VE::noTempoAtStart(),
       "The tempo list needs an event at the song start (tick 0)."},
      {"no tempo",
       {},
       common,
       1,
       VE::noTempoAtStart(),
       "The tempo list needs an event at the song start (tick 0)."},
      {"meter 5/6",
       {step(0, 120)},
       {meterAt(0, 5, 6)},
       1,
       VE::invalidMeter(0, Meter{5, 6}),
       "Meter 5/6 at bar index 0 is not valid."},
      {"denominator 0",
       {step(0, 120)},
       {meterAt(0, 4, 4), meterAt(3, 4, 0)},
       1,
       VE::invalidMeter(3, Meter{4, 0}),
       "Meter 4/0 at bar index 3 is not valid."},
      {"numerator 0",
       {step(0, 120)},
       {meterAt(0, 0, 4)},
       1,
       VE::invalidMeter(0, Meter{0, 4}),
       "Meter 0/4 at bar index 0 is not valid."},
      {"tempo too slow",
       {step(0, 0.5)},
       common,
       1,
       VE::tempoOutOfRange(0, 0.5),
       "Tempo 0.5 at tick 0 is out of range (1.0...999.0)."},
      {"tempo too fast",
       {step(0, 120), step(960, 1000)},
       common,
       1,
       VE::tempoOutOfRange(960, 1000),
       "Tempo 1000.0 at tick 960 is out of range (1.0...999.0)."},
      {"ramp end too slow",
       {ramp(0, 120, 1e-5)},
       common,
       1,
       VE::tempoOutOfRange(0, 1e-5),
       "Tempo 1e-05 at tick 0 is out of range (1.0...999.0)."},
      {"tempo not a number",
       {step(0, NAN)},
       common,
       1,
       VE::tempoOutOfRange(0, NAN),
       "Tempo nan at tick 0 is out of range (1.0...999.0)."},
      {"negative tick first",
       {step(-10, 0.5), step(-10, 0.5)},
       {},
       1,
       VE::negativeTick(-10),
       "Tempo event at negative tick -10."},
      {"negative bar",
       {step(0, 120)},
       {meterAt(-1, 4, 4), meterAt(0, 4, 4)},
       1,
       VE::negativeBar(-1),
       "Meter event at negative bar index -1."},
      {"duplicate meter",
       {step(0, 120)},
       {meterAt(0, 4, 4), meterAt(2, 3, 4), meterAt(2, 6, 8)},
       1,
       VE::duplicateMeter(2),
       "Two meter events at bar index 2."},
      {"tick beyond the longest song",
       {step(0, 120), step(int64_t{1} << 60, 120)},
       common,
       1,
       VE::tickTooLarge(int64_t{1} << 60),
       "Tempo event at tick 1152921504606846976 lies beyond the longest song the tempo map can "
       "hold (tick 1125899906842624)."},
      {"bar beyond the longest song",
       {step(0, 120)},
       {meterAt(0, 4, 4), meterAt(INT64_MAX, 4, 4)},
       1,
       VE::barIndexTooLarge(INT64_MAX),
       "Meter event at bar index 9223372036854775807 lies beyond the longest song the tempo map "
       "can hold (bar index 2147483647)."},
      {"first bar number absurd",
       {step(0, 120)},
       common,
       INT64_MIN + 1,
       VE::firstBarOutOfRange(INT64_MIN + 1),
       "The first bar number -9223372036854775807 is out of range (-2147483647...2147483647)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      TempoMap map(c.tempo, c.meter, c.firstBar);
      ADD_FAILURE() << "built a map";
    } catch (const VE& e) {
      EXPECT_EQ(e, c.error);
      EXPECT_EQ(e.message(), c.message);
    }
    EXPECT_EQ(TempoMap::make(c.tempo, c.meter, c.firstBar), std::nullopt);
  }
  // Limits accepted, events out of order sorted.
  const TempoMap map({step(1920, 999), step(0, 1)}, {meterAt(3, 99, 64), meterAt(0, 1, 1)}, -7);
  EXPECT_EQ(map.tempoEvents().front().tick, 0);
  EXPECT_EQ(map.meterEvents().back().barIndex, 3);
  EXPECT_EQ(map.firstBarNumber(), -7);
}

TEST(TempoMap, MinTempo) {
  const TempoMap map({ramp(0, 140, 90, 3840), step(7680, 120)}, {meterAt(0, 4, 4)});
  EXPECT_DOUBLE_EQ(map.minTempo(0, 8000), 90);
  EXPECT_DOUBLE_EQ(map.minTempo(8000, 0), 90);
  EXPECT_DOUBLE_EQ(map.minTempo(0, 7680), 120);  // the event at the end counts with its own tempo
  EXPECT_DOUBLE_EQ(map.minTempo(0, 0), 140);
  EXPECT_DOUBLE_EQ(map.minTempo(-50, 1920), 115);
  // A dip to a slow step between the ends is found.
  const TempoMap dip({step(0, 120), step(960, 60), step(1920, 120)}, {meterAt(0, 4, 4)});
  EXPECT_DOUBLE_EQ(dip.minTempo(0, 3000), 60);
  EXPECT_DOUBLE_EQ(dip.minTempo(960, 1920), 60);
  EXPECT_DOUBLE_EQ(dip.minTempo(1920, 3000), 120);
}

TEST(TempoMap, JsonRoundTripAndOlderNames) {
  const TempoMap map({step(0, 120), ramp(3840, 120, 90.5, 1920), ramp(7680, 100, 130)},
                     {meterAt(0, 4, 4), meterAt(3, 7, 8)}, 0);
  const json::Value doc = map.encode();
  EXPECT_EQ(json::write(doc),
            R"({
  "firstBarNumber": 0,
  "meterEvents": [
    {
      "barIndex": 0,
      "meter": {
        "denominator": 4,
        "numerator": 4
      }
    },
    {
      "barIndex": 3,
      "meter": {
        "denominator": 8,
        "numerator": 7
      }
    }
  ],
  "tempoEvents": [
    {
      "bpm": 120.0,
      "tick": 0
    },
    {
      "bpm": 120.0,
      "endBPM": 90.5,
      "rampTicks": 1920,
      "tick": 3840
    },
    {
      "bpm": 100.0,
      "endBPM": 130.0,
      "tick": 7680
    }
  ]
})");
  EXPECT_EQ(TempoMap::decode(json::Reader(doc)), map);

  // No first bar number: 1. "endTick" becomes rampTicks and is never written.
  const json::Value older = json::parse(R"({
    "tempoEvents": [{"tick": 0, "bpm": 120}, {"tick": 4000, "bpm": 100, "endBPM": 80, "endTick": 5000},
                    {"tick": 6000, "bpm": 90, "endBPM": 95, "endTick": 6000},
                    {"tick": 7000, "bpm": 90, "endBPM": 95, "rampTicks": 10, "endTick": 9000}],
    "meterEvents": [{"barIndex": 0, "meter": {"numerator": 3, "denominator": 4}}]})");
  const TempoMap read = TempoMap::decode(json::Reader(older));
  EXPECT_EQ(read.firstBarNumber(), 1);
  EXPECT_EQ(read.tempoEvents()[1].rampTicks, 1000);
  EXPECT_EQ(read.tempoEvents()[2].rampTicks, 1);
  EXPECT_EQ(read.tempoEvents()[3].rampTicks, 10);
  EXPECT_EQ(read.encode()["tempoEvents"][1].count("endTick"), 0u);
  EXPECT_EQ(read.encode()["tempoEvents"][1]["rampTicks"], 1000);

  // A huge older "endTick" neither overflows nor wraps.
  const json::Value far = json::parse(R"({"tempoEvents": [{"tick": 0, "bpm": 120, "endBPM": 60,
    "endTick": -9223372036854775808}], "meterEvents": [{"barIndex": 0, "meter": {"numerator": 4,
    "denominator": 4}}]})");
  EXPECT_EQ(TempoMap::decode(json::Reader(far)).tempoEvents()[0].rampTicks, 1);
}

TEST(TempoMap, JsonErrors) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"no tempo events", R"({"meterEvents": []})",
       "No value associated with key \"tempoEvents\"."},
      {"tick not whole", R"({"tempoEvents": [{"tick": 0.5, "bpm": 120}], "meterEvents": []})",
       "Expected an integer but found 0.5 at tempoEvents[0].tick."},
      {"meter missing",
       R"({"tempoEvents": [{"tick": 0, "bpm": 120}], "meterEvents": [{"barIndex": 0}]})",
       "No value associated with key \"meter\" at meterEvents[0]."},
      {"invalid map", R"({"tempoEvents": [{"tick": 0, "bpm": 1200}], "meterEvents": [
         {"barIndex": 0, "meter": {"numerator": 4, "denominator": 4}}]})",
       "Tempo 1200.0 at tick 0 is out of range (1.0...999.0)."},
      {"denominator 0", R"({"tempoEvents": [{"tick": 0, "bpm": 120}], "meterEvents": [
         {"barIndex": 0, "meter": {"numerator": 4, "denominator": 0}}]})",
       "Meter 4/0 at bar index 0 is not valid."},
      {"non power of two", R"({"tempoEvents": [{"tick": 0, "bpm": 120}], "meterEvents": [
         {"barIndex": 0, "meter": {"numerator": 4, "denominator": 12}}]})",
       "Meter 4/12 at bar index 0 is not valid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      TempoMap::decode(json::Reader(json::parse(c.text)));
      ADD_FAILURE() << "read a map";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(TempoMap, EqualityAndHashFollowEvents) {
  const TempoMap a({step(0, 120), step(960, 100)}, {meterAt(0, 4, 4)});
  const TempoMap b({step(960, 100), step(0, 120)}, {meterAt(0, 4, 4)});
  const TempoMap c({step(0, 120), step(960, 100)}, {meterAt(0, 4, 4)}, 0);
  const TempoMap d({step(0, 120), TempoEvent{960, 100, std::nullopt, 5}}, {meterAt(0, 4, 4)});
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<TempoMap>()(a), std::hash<TempoMap>()(b));
  EXPECT_NE(a, c);
  EXPECT_NE(a, d);
}

// Generated maps with ramps and meter changes: every tick survives the trip
// through seconds and through its musical position, and time only grows.
TEST(TempoMap, RoundTripsOnGeneratedMaps) {
  std::mt19937_64 random(20240611);
  for (int m = 0; m < 60; ++m) {
    SCOPED_TRACE(m);
    int64_t lastTick = 0;
    const TempoMap map = test::generatedMap(random, lastTick);
    double previous = -1;
    const int64_t end = lastTick + 40000;
    for (int64_t t = 0; t <= end; t += 1 + static_cast<int64_t>(random() % 97)) {
      const double s = map.seconds(t);
      ASSERT_GT(s, previous) << "tick " << t;
      previous = s;
      ASSERT_EQ(map.tickAtSeconds(s), t) << "tick " << t;
      const MusicalPosition p = map.position(t);
      ASSERT_EQ(map.tick(p.bar, p.beat, p.tick), t) << "tick " << t;
      ASSERT_GE(p.tick, 0);
      ASSERT_LT(p.tick, p.ticksPerBeat);
    }
  }
}

}  // namespace tavrin

namespace tavrin {

// The one-search reading gives exactly what the two lookups give, also for
// times that round onto a segment's first tick and for times out of range.
TEST(TempoMap, TickAndTempoMatchTheSeparateLookups) {
  std::mt19937_64 random(20261218);
  for (int m = 0; m < 40; ++m) {
    SCOPED_TRACE(m);
    int64_t lastTick = 0;
    const TempoMap map = test::generatedMap(random, lastTick);
    std::vector<double> times = {-1.0, 0.0, std::nan(""), 1e300,
                                 std::numeric_limits<double>::infinity()};
    for (int64_t t = 0; t <= lastTick + 4000; t += 1 + static_cast<int64_t>(random() % 131)) {
      const double s = map.seconds(t);
      // Just before and after a tick: rounding lands on either side.
      times.insert(times.end(), {s, std::nextafter(s, 0.0), s - 1e-4, s + 1e-4});
    }
    for (const double s : times) {
      const auto reading = map.tickAndTempoAtSeconds(s);
      const int64_t tick = map.tickAtSeconds(s);
      ASSERT_EQ(reading.tick, tick) << s;
      ASSERT_EQ(reading.bpm, map.tempo(tick)) << s;
    }
  }
}

TEST(TimeMath, QuotientsOnBothSidesOfThirtyTwoBits) {
  struct Case {
    int64_t a, b;
  };
  const int64_t top32 = 0xFFFFFFFF;
  const Case cases[] = {{0, 1},           {7, 3},
                        {top32, 1},       {top32, top32},
                        {top32 + 1, 3},   {top32, top32 + 1},
                        {INT64_MAX, 7},   {INT64_MAX, INT64_MAX},
                        {123456789, 960}, {3840 * 1000, 3840}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(timemath::nonNegativeQuotient(c.a, c.b), c.a / c.b);
  }
}

}  // namespace tavrin
