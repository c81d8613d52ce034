#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

#include "TavrinCore/timebase/PositionFormat.h"
#include "timebase/GeneratedMaps.h"

namespace tavrin {

namespace {

TempoMap withMeters(std::vector<MeterEvent> meters, int64_t firstBar = 1) {
  return TempoMap({TempoEvent{0, 120, std::nullopt, std::nullopt}}, std::move(meters), firstBar);
}

}  // namespace

TEST(PositionFormat, SubSizes) {
  EXPECT_EQ(PositionFormat(TempoMap(), 0).subTicks, 1);
  EXPECT_EQ(PositionFormat(TempoMap(), -5).subTicks, 1);
  EXPECT_EQ(PositionFormat().subTicks, 240);
  struct Case {
    int64_t sub;
    const char* label;
  };
  for (const Case& c : {Case{960, "1/4"}, Case{480, "1/8"}, Case{240, "1/16"}, Case{120, "1/32"},
                        Case{100, "100 t"}, Case{1, "1 t"}}) {
    EXPECT_EQ(PositionFormat(TempoMap(), c.sub).subLabel(), c.label);
  }
  const PositionFormat eighths(withMeters({{0, {4, 4}}, {1, {6, 8}}}), 240);
  EXPECT_EQ(eighths.subsPerBeat(0), 4);
  EXPECT_EQ(eighths.subsPerBeat(3840), 2);
  EXPECT_EQ(eighths.subsPerBeat(-100), 4);
  EXPECT_EQ(PositionFormat(TempoMap(), 5000).subsPerBeat(0), 1);
}

TEST(PositionFormat, PrintsPositions) {
  const PositionFormat format(TempoMap(), 240);
  EXPECT_EQ(format.text(0), "1 1 1");
  EXPECT_EQ(format.text(1000), "1 2 1 40");
  EXPECT_EQ(format.text(6007), "2 3 2 7");
  EXPECT_EQ(format.text(-5), "1 1 1");
  EXPECT_EQ(PositionFormat(withMeters({{0, {4, 4}}}, 0), 240).text(3840), "1 1 1");
}

TEST(PositionFormat, ReadsPositions) {
  const PositionFormat format(TempoMap(), 240);
  struct Case {
    const char* typed;
    std::optional<int64_t> tick;
  };
  const Case cases[] = {
      {"1", 0},
      {"2", 3840},
      {"2 3", 5760},
      {"2 3 2", 6000},
      {"2 3 2 7", 6007},
      {"2.3.2.7", 6007},
      {"  2:3/2 ", 6000},
      {"2 5", std::nullopt},        // beat 5 of a 4-beat bar
      {"2 0", std::nullopt},        // beats count from 1
      {"2 3 5", std::nullopt},      // sub 5 of a 4-sub beat
      {"2 3 0", std::nullopt},      // subs count from 1
      {"2 3 2 240", std::nullopt},  // rest not below the sub
      {"0", std::nullopt},          // below the first bar
      {"-2", std::nullopt},
      {"99999999999999", std::nullopt},       // beyond the longest song
      {"9223372036854775807", std::nullopt},  // the largest number that reads
      {"9223372036854775808", std::nullopt},  // does not fit 64 bits
      {"2 3 2 9223372036854775807", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(format.tick(c.typed), c.tick);
  }
}

TEST(PositionFormat, ReadsAgainstTheMeterOfTheBar) {
  const PositionFormat eighths(withMeters({{0, {6, 8}}}), 240);
  EXPECT_EQ(eighths.tick("1 6 2"), 5 * 480 + 240);
  EXPECT_EQ(eighths.tick("1 7"), std::nullopt);
  EXPECT_EQ(eighths.tick("1 6 3"), std::nullopt);

  // A sub longer than the beat: only sub 1.
  const PositionFormat coarse(withMeters({{0, {6, 8}}}), 960);
  EXPECT_EQ(coarse.tick("1 2 1"), 480);
  EXPECT_EQ(coarse.tick("1 2 2"), std::nullopt);

  // 100-tick subs leave a 60-tick tenth sub in a quarter: it prints, so it reads.
  const PositionFormat uneven(TempoMap(), 100);
  EXPECT_EQ(uneven.text(959), "1 1 10 59");
  EXPECT_EQ(uneven.tick("1 1 10 59"), 959);
  EXPECT_EQ(uneven.tick("1 1 10 60"), std::nullopt);
  EXPECT_EQ(uneven.tick("1 1 11"), std::nullopt);

  // 4/4, then 3/4 from the third bar; first bar numbered -1.
  const PositionFormat changing(withMeters({{0, {4, 4}}, {2, {3, 4}}}, -1), 240);
  EXPECT_EQ(changing.tick("1 3"), 7680 + 1920);
  EXPECT_EQ(changing.tick("1 4"), std::nullopt);
  EXPECT_EQ(changing.tick("-1 4"), 2880);
  EXPECT_EQ(changing.tick("-2"), std::nullopt);
}

TEST(PositionFormat, Numbers) {
  using N = std::vector<int64_t>;
  struct Case {
    const char* text;
    std::optional<N> numbers;
  };
  const Case cases[] = {
      {"5.3.2", N{5, 3, 2}},
      {"5 3 2", N{5, 3, 2}},
      {"5:3/2", N{5, 3, 2}},
      {"-2.1", N{-2, 1}},
      {" 3 ", N{3}},
      {"\t\u00a0 3\u3000", N{3}},  // tab, no-break and ideographic spaces are trimmed
      {"bar 12, beat 3", N{12, 3}},
      {"1..2", N{1, 2}},
      {"1-2", N{1, 2}},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\n-3", N{3}},  // a line break is not trimmed, so the sign does not lead
      {"a.b.", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"3\u00b2", std::nullopt},   // superscript two
      {"\u00bd", std::nullopt},    // a fraction
      {"\u0663", std::nullopt},    // an Arabic-Indic digit
      {"1 \u2462", std::nullopt},  // a circled number
      {"caf\u00e9 4", N{4}},       // other letters only separate
      {"\xff"
       "7",
       N{7}},                      // broken UTF-8 separates too
      {"\xC0\xB1", std::nullopt},  // an overlong "1" is no digit
      {"2\xE0\x80\xB3", N{2}},     // nor is an overlong "3"
      {"\xC2\xA0"
       "4\xC2",
       N{4}},  // a cut sequence after the number separates
      {"\xED\xA0\x80"
       "5",
       N{5}},  // so does a surrogate
      {"\xC0\xAD"
       "6",
       N{6}},  // an overlong "-" gives no sign
      {"\xC2"
       "-8",
       N{8}},  // a malformed byte before the sign is no blank
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PositionFormat::numbers(c.text), c.numbers);
  }
}

TEST(PositionFormat, Lengths) {
  const PositionFormat format(TempoMap(), 240);
  EXPECT_EQ(format.durationText(0, 1234), "0 0 0");
  EXPECT_EQ(format.durationText(3840 + 960, 0), "1 1 0");
  EXPECT_EQ(format.durationText(3840 + 960 + 250, 100), "1 1 1 10");
  EXPECT_EQ(format.durationText(-50, 0), "0 0 0");
  EXPECT_EQ(format.durationTicks("0", 0), 0);
  EXPECT_EQ(format.durationTicks("-1", 0), std::nullopt);
  EXPECT_EQ(format.durationTicks("1 1", 0), 4800);
  EXPECT_EQ(format.durationTicks("0 0 0 7000", 0), 7000);

  // From the last 4/4 bar before a change to 3/4: each bar in its own meter.
  const PositionFormat changing(withMeters({{0, {4, 4}}, {2, {3, 4}}}), 240);
  EXPECT_EQ(changing.durationText(3840 + 2880, 3840), "2 0 0");
  EXPECT_EQ(changing.durationTicks("2", 3840), 3840 + 2880);
  // Off the bar line: both bars start in 4/4, the beat after them in 3/4.
  EXPECT_EQ(changing.durationTicks("2 1", 3000), 3840 + 3840 + 960);
  EXPECT_EQ(changing.durationText(3840 + 3840 + 960, 3000), "2 1 0");

  // Huge typed lengths are refused and huge lengths print, without a loop of
  // billions of bars.
  EXPECT_EQ(format.durationTicks("9223372036854775807", 0), std::nullopt);
  EXPECT_EQ(format.durationTicks("1 9223372036854775807", 0), std::nullopt);
  EXPECT_EQ(format.durationTicks("0 0 0 9223372036854775807", 0), std::nullopt);
  EXPECT_EQ(changing.durationText(INT64_MAX, 0),
            fmt::format("{} 0 0 64", 2 + (TempoMap::maxTick - 7680) / 2880));
}

// Every tick's text reads back as that tick, and every length from every start
// reads back as that length, on generated maps with ramps and meter changes.
TEST(PositionFormat, RoundTripsOnGeneratedMaps) {
  std::mt19937_64 random(977);
  for (int m = 0; m < 40; ++m) {
    SCOPED_TRACE(m);
    int64_t lastTick = 0;
    const int64_t subs[] = {1, 120, 240, 480, 960, 1000};
    const PositionFormat format(test::generatedMap(random, lastTick), subs[random() % 6]);
    for (int64_t t = 0; t <= lastTick + 60000; t += 1 + static_cast<int64_t>(random() % 331)) {
      const std::string text = format.text(t);
      ASSERT_EQ(format.tick(text), t) << text;
      const int64_t length = static_cast<int64_t>(random() % 50000);
      const std::string lengthText = format.durationText(length, t);
      ASSERT_EQ(format.durationTicks(lengthText, t), length) << lengthText << " from " << t;
    }
  }
}

}  // namespace tavrin
