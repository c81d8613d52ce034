#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/sync/SyncSettings.h"

namespace tavrin {
namespace {

SyncSettings read(const char* text) {
  const json::Value value = json::parse(text);
  return SyncSettings::decode(json::Reader(value, "sync"));
}

std::string errorOf(const char* text) {
  try {
    read(text);
  } catch (const Error& e) {
    return e.message();
  }
  return "no error";
}

TEST(SyncSettings, MissingKeysTakeDefaultsAndAreWrittenBack) {
  for (const char* text :
       {"{}", R"({"out": {}, "in": {}})", R"({"out": {"ltc": {}}, "in": null})"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text), SyncSettings{});
  }
  const json::Value written = SyncSettings{}.encode();
  EXPECT_EQ(written, json::parse(R"({
    "in": {"correction": {"bar": {}}, "driftThresholdMs": 1.0, "freewheelFrames": 30,
           "locateThresholdMs": 40.0, "ltcChannel": 0, "ltcOffsetMs": 0.0, "mtcOffsetMs": 0.0,
           "source": "off"},
    "out": {"ltc": {"channel": 2, "enabled": false, "level": 0.5, "offsetMs": 0.0},
            "midiClock": {"enabled": false, "offsetMs": 0.0},
            "mtc": {"enabled": false, "offsetMs": 0.0}}})"));

  const SyncSettings mtcOnly = read(R"({"out": {"mtc": {"enabled": true}}})");
  SyncSettings expected;
  expected.out.mtc.enabled = true;
  EXPECT_EQ(mtcOnly, expected);

  const SyncSettings chase = read(R"({"in": {"source": "mtc"}})");
  EXPECT_EQ(chase.in.source, ChaseSource::mtc);
  EXPECT_EQ(chase.in.freewheelFrames, 30);
  EXPECT_EQ(chase.in.correction, Quantization::bar());

  SyncSettings full;
  full.out.midiClock = {true, -12.5};
  full.out.ltc = {true, 3.0, 0.25, 5};
  full.in = {ChaseSource::ltc, 3, -2.0, 4.0, 12, 80.0, 2.0, Quantization::bars(2)};
  EXPECT_EQ(SyncSettings::decode(json::Reader(full.encode())), full);
  SyncSettings four = full;
  four.in.correction = Quantization::bars(4);
  EXPECT_NE(four, full);

  EXPECT_EQ(full.out.schedulerSettings(), (SyncOutSettings{false, 0.0, true, -0.0125}));
}

TEST(SyncSettings, OutOfRangeValuesAreBoundedWhenRead) {
  struct Case {
    const char* name;
    const char* text;
    std::function<bool(const SyncSettings&)> holds;
  };
  const Case cases[] = {
      {"negative integers read as 0",
       R"({"out": {"ltc": {"channel": -3}}, "in": {"ltcChannel": -1, "freewheelFrames": -5}})",
       [](const SyncSettings& s) {
         return s.out.ltc.channel == 0 && s.in.ltcChannel == 0 && s.in.freewheelFrames == 0;
       }},
      {"a negative offset stays", R"({"out": {"mtc": {"offsetMs": -25}}})",
       [](const SyncSettings& s) { return s.out.mtc.offsetMs == -25; }},
      {"level above full scale", R"({"out": {"ltc": {"level": 7.5}}})",
       [](const SyncSettings& s) { return s.out.ltc.level == 1.0; }},
      {"negative level", R"({"out": {"ltc": {"level": -1}}})",
       [](const SyncSettings& s) { return s.out.ltc.level == 0.0; }},
      {"huge offsets and thresholds",
       R"({"out": {"midiClock": {"offsetMs": 1e300}}, "in": {"mtcOffsetMs": -1e300,
           "locateThresholdMs": 1e308, "driftThresholdMs": -3}})",
       [](const SyncSettings& s) {
         return s.out.midiClock.offsetMs == SyncSettings::maxOffsetMs &&
                s.in.mtcOffsetMs == -SyncSettings::maxOffsetMs &&
                s.in.locateThresholdMs == SyncSettings::maxThresholdMs &&
                s.in.driftThresholdMs == 0;
       }},
      {"huge channels and freewheel",
       R"({"out": {"ltc": {"channel": 9223372036854775807}},
           "in": {"ltcChannel": 100000, "freewheelFrames": 9223372036854775807}})",
       [](const SyncSettings& s) {
         return s.out.ltc.channel == SyncSettings::maxChannel &&
                s.in.ltcChannel == SyncSettings::maxChannel &&
                s.in.freewheelFrames == SyncSettings::maxFreewheelFrames;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.holds(read(c.text)));
  }
}

TEST(SyncSettings, MalformedValuesMakeTheSongUnreadable) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"in": {"source": "LTC"}})",
       "Cannot initialize ChaseSource from invalid String value LTC at sync.in.source"},
      {R"({"in": {"ltcChannel": 3.7}})",
       "Expected an integer but found 3.7 at sync.in.ltcChannel."},
      {R"({"out": {"mtc": {"offsetMs": "5"}}})",
       "Expected a number but found a string at sync.out.mtc.offsetMs."},
      {R"({"out": 3})", "Expected an object but found a number at sync.out."},
      {R"({"in": {"correction": "bar"}})",
       "Expected an object but found a string at sync.in.correction."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(errorOf(c.text), c.message);
  }
  EXPECT_EQ(label(ChaseSource::ltc), std::string("LTC"));
  EXPECT_EQ(chaseSource("ltc"), ChaseSource::ltc);
  EXPECT_EQ(chaseSource("MTC"), std::nullopt);
}

}  // namespace
}  // namespace tavrin
