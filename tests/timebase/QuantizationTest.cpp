#include <gtest/gtest.h>

#include "TavrinCore/timebase/Quantization.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

namespace {

using Q = Quantization;

std::vector<std::string> labels(const std::vector<Q>& list) {
  std::vector<std::string> out;
  for (const Q& q : list) out.push_back(q.label());
  return out;
}

}  // namespace

TEST(Quantization, LabelsListsAndLandings) {
  EXPECT_EQ(labels(Q::launchOptions()), (std::vector<std::string>{"Off", "Beat", "Bar", "2 bars",
                                                                  "4 bars", "8 bars", "Part End"}));
  EXPECT_EQ(Q::options(), Q::launchOptions());
  EXPECT_EQ(labels(Q::landOptions()), (std::vector<std::string>{"Off", "Beat", "Bar"}));
  EXPECT_EQ(labels(Q::correctionOptions()),
            (std::vector<std::string>{"Off", "Beat", "Bar", "2 bars", "4 bars", "8 bars"}));
  EXPECT_EQ(Q::bars(1).label(), "1 bars");
  EXPECT_EQ(Q::off().landEquivalent(), Q::off());
  EXPECT_EQ(Q::beat().landEquivalent(), Q::beat());
  EXPECT_EQ(Q::bar().landEquivalent(), Q::bar());
  EXPECT_EQ(Q::bars(4).landEquivalent(), Q::bar());
  EXPECT_EQ(Q::partEnd().landEquivalent(), Q::bar());
  EXPECT_NE(Q::bars(2), Q::bars(4));
  EXPECT_EQ(std::hash<Q>()(Q::bars(4)), std::hash<Q>()(Q::bars(4)));
}

TEST(Quantization, Json) {
  for (const Q& q : Q::launchOptions()) {
    SCOPED_TRACE(q.label());
    EXPECT_EQ(Q::decode(json::Reader(q.encode())), q);
  }
  EXPECT_EQ(json::write(Q::bars(2).encode(), {}), "{\n  \"bars\": {\n    \"_0\": 2\n  }\n}");
  EXPECT_EQ(json::write(Q::partEnd().encode(), {}), "{\n  \"partEnd\": {}\n}");

  EXPECT_EQ(Q::decode(json::Reader(json::parse(R"({"bars": {"_0": 2}})"))), Q::bars(2));
  EXPECT_EQ(Q::decode(json::Reader(json::parse(R"({"beat": {}, "other": 5})"))), Q::beat());

  struct Case {
    const char* name;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "{}", "Invalid number of keys found, expected one."},
      {"two cases", R"({"bar": {}, "beat": {}})", "Invalid number of keys found, expected one."},
      {"count missing", R"({"bars": {}})", "No value associated with key \"_0\" at bars."},
      {"count not whole", R"({"bars": {"_0": 2.5}})",
       "Expected an integer but found 2.5 at bars._0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Q::decode(json::Reader(json::parse(c.text)));
      ADD_FAILURE() << "read a quantization";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(QuantizeSpelling, SpellAndParse) {
  EXPECT_EQ(QuantizeSpelling::spell(Q::off()), "off");
  EXPECT_EQ(QuantizeSpelling::spell(Q::beat()), "beat");
  EXPECT_EQ(QuantizeSpelling::spell(Q::bar()), "bar");
  EXPECT_EQ(QuantizeSpelling::spell(Q::partEnd()), "partend");
  EXPECT_EQ(QuantizeSpelling::spell(Q::bars(16)), "16");

  struct Case {
    const char* text;
    std::optional<Q> value;
  };
  const Case cases[] = {
      {"off", Q::off()},         {"beat", Q::beat()},
      {"bar", Q::bar()},         {"partend", Q::partEnd()},
      {"2", Q::bars(2)},         {"+4", Q::bars(4)},
      {"008", Q::bars(8)},       {"9999", Q::bars(9999)},
      {"10000", std::nullopt},   {"99999999999999999999999", std::nullopt},
      {"1", std::nullopt},       {"0", std::nullopt},
      {"-2", std::nullopt},      {"", std::nullopt},
      {"+", std::nullopt},       {"Bar", std::nullopt},
      {"partEnd", std::nullopt}, {" 4", std::nullopt},
      {"4 bars", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QuantizeSpelling::parse(c.text), c.value);
  }
}

TEST(QuantizedGrid, LinesAndSnaps) {
  const TempoMap map;  // 4/4
  struct Case {
    const char* name;
    Q q;
    int64_t tick;
    int64_t next;
    int64_t snap;
  };
  const int64_t bar = 3840;
  const Case cases[] = {
      {"bar before a line", Q::bar(), 3839, 3840, 0},
      {"bar on a line", Q::bar(), 3840, 7680, 3840},
      {"bar inside", Q::bar(), 7679, 7680, 3840},
      {"beat", Q::beat(), 1000, 1920, 960},
      {"beat on a line", Q::beat(), 960, 1920, 960},
      {"off", Q::off(), 1234, 1234, 1234},
      {"4 bars from bar index 5", Q::bars(4), 5 * bar + 10, 8 * bar, 4 * bar},
      {"4 bars on bar index 4", Q::bars(4), 4 * bar, 8 * bar, 4 * bar},
      {"bars(1) is bar", Q::bars(1), 5 * bar + 10, 6 * bar, 5 * bar},
      {"bars(0) is bar", Q::bars(0), 5 * bar + 10, 6 * bar, 5 * bar},
      {"bars(-3) is bar", Q::bars(-3), 5 * bar + 10, 6 * bar, 5 * bar},
      {"part end acts as bar", Q::partEnd(), 5 * bar + 10, 6 * bar, 5 * bar},
      {"negative tick to a bar", Q::bar(), -100, bar, 0},
      {"negative tick to a beat", Q::beat(), -100, 860, -100},
      {"absurd group is clamped", Q::bars(INT64_MAX), 5 * bar, 9999 * bar, 0},
      {"absurd group near the end", Q::bars(INT64_MAX), INT64_MAX, TempoMap::maxTick,
       TempoMap::maxTick / bar / 9999 * 9999 * bar},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map.nextLine(c.tick, c.q), c.next);
    EXPECT_EQ(map.snap(c.tick, c.q), c.snap);
  }
}

TEST(QuantizedGrid, LinesFollowMeterChanges) {
  // 4/4 for two bars, then 6/8.
  const TempoMap map({TempoEvent{0, 120, std::nullopt, std::nullopt}},
                     {MeterEvent{0, Meter{4, 4}}, MeterEvent{2, Meter{6, 8}}});
  EXPECT_EQ(map.tickAtBarIndex(-1), 0);
  EXPECT_EQ(map.tickAtBarIndex(3), 7680 + 2880);
  EXPECT_EQ(map.nextLine(7680, Q::beat()), 8160);
  EXPECT_EQ(map.nextLine(7000, Q::bars(2)), 7680);
  EXPECT_EQ(map.nextLine(7680, Q::bars(2)), 7680 + 2 * 2880);
  EXPECT_EQ(map.snap(7680 + 2880 + 500, Q::bars(2)), 7680);
  // With the first bar numbered 1, 4-bar lines fall on displayed bars 1, 5, 9.
  const TempoMap plain;
  EXPECT_EQ(plain.position(plain.nextLine(0, Q::bars(4))).bar, 5);
  EXPECT_EQ(plain.position(plain.nextLine(4 * 3840, Q::bars(4))).bar, 9);
}

}  // namespace tavrin
