#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/sync/TimecodeDomain.h"
#include "TavrinCore/sync/TimecodeRate.h"

namespace tavrin {

namespace {

constexpr auto fps24 = TimecodeRate::fps24;
constexpr auto fps25 = TimecodeRate::fps25;
constexpr auto df = TimecodeRate::fps2997DF;
constexpr auto ndf = TimecodeRate::fps2997NDF;
constexpr auto fps30 = TimecodeRate::fps30;

std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.message();
  }
  return "no error";
}

TimecodeDomain decodeDomain(const char* text) {
  const json::Value value = json::parse(text);
  return TimecodeDomain::decode(json::Reader(value));
}

}  // namespace

TEST(TimecodeRate, RawValuesAndRates) {
  struct Case {
    TimecodeRate rate;
    const char* raw;
    const char* label;
    int64_t nominal;
    double fps;
  };
  const Case cases[] = {
      {fps24, "24", "24 fps", 24, 24.0},
      {fps25, "25", "25 fps", 25, 25.0},
      {df, "29.97df", "29.97 fps drop", 30, 30000.0 / 1001.0},
      {ndf, "29.97ndf", "29.97 fps non-drop", 30, 30000.0 / 1001.0},
      {fps30, "30", "30 fps", 30, 30.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_STREQ(rawValue(c.rate), c.raw);
    EXPECT_EQ(timecodeRate(c.raw), c.rate);
    EXPECT_STREQ(label(c.rate), c.label);
    EXPECT_EQ(nominalFrames(c.rate), c.nominal);
    EXPECT_EQ(framesPerSecond(c.rate), c.fps);
    EXPECT_EQ(isDropFrame(c.rate), c.rate == df);
  }
  for (const char* raw : {"29.97DF", "29.97", "30 ", "", "fps30"}) EXPECT_FALSE(timecodeRate(raw));
}

TEST(Timecode, FrameCountsAndLabelsAtEveryRate) {
  struct Case {
    const char* name;
    Timecode tc;
    int64_t count;
    const char* text;
  };
  const Case cases[] = {
      {"1h at 24", {1, 0, 0, 0, fps24}, 86400, "01:00:00:00"},
      {"1h at 25", {1, 0, 0, 0, fps25}, 90000, "01:00:00:00"},
      {"1h at 30", {1, 0, 0, 0, fps30}, 108000, "01:00:00:00"},
      {"1h at 29.97 non-drop", {1, 0, 0, 0, ndf}, 108000, "01:00:00:00"},
      {"1h at drop-frame", {1, 0, 0, 0, df}, 107892, "01:00:00;00"},
      {"last frame before a dropped minute", {0, 0, 59, 29, df}, 1799, "00:00:59;29"},
      {"first label of a dropped minute", {0, 1, 0, 2, df}, 1800, "00:01:00;02"},
      {"tenth minute keeps its labels", {0, 10, 0, 0, df}, 17982, "00:10:00;00"},
      {"second label of the tenth minute", {0, 10, 0, 1, df}, 17983, "00:10:00;01"},
      {"just before the tenth minute", {0, 9, 59, 29, df}, 17981, "00:09:59;29"},
      {"eleventh minute drops again", {0, 11, 0, 2, df}, 19782, "00:11:00;02"},
      {"last frame of a day at 25", {23, 59, 59, 24, fps25}, 25 * 86400 - 1, "23:59:59:24"},
      {"last frame of a day at drop-frame", {23, 59, 59, 29, df}, 2589407, "23:59:59;29"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tc.frameCount(), c.count);
    EXPECT_EQ(Timecode::fromFrameCount(c.count, c.tc.rate), c.tc);
    EXPECT_EQ(c.tc.formatted(), c.text);
    EXPECT_TRUE(c.tc.isValid());
  }
}

TEST(Timecode, EveryFrameOfADayComesBackAtEveryRate) {
  for (TimecodeRate rate : kAllTimecodeRates) {
    SCOPED_TRACE(rawValue(rate));
    const int64_t day = Timecode{23, 59, 59, nominalFrames(rate) - 1, rate}.frameCount() + 1;
    int64_t failures = 0;
    for (int64_t n = 0; n < day && failures < 5; ++n) {
      const Timecode tc = Timecode::fromFrameCount(n, rate);
      if (tc.frameCount() != n || !tc.isValid()) {
        ++failures;
        ADD_FAILURE() << n << " -> " << tc.formatted();
      }
    }
    // A day later the hours start again at 00.
    EXPECT_EQ(Timecode::fromFrameCount(day, rate), (Timecode{0, 0, 0, 0, rate}));
  }
  EXPECT_EQ(Timecode::fromFrameCount(-1, fps25), (Timecode{0, 0, 0, 0, fps25}));
  EXPECT_EQ(Timecode::fromFrameCount(std::numeric_limits<int64_t>::min(), df),
            (Timecode{0, 0, 0, 0, df}));
  // The largest count does not wrap into a negative label.
  EXPECT_TRUE(Timecode::fromFrameCount(std::numeric_limits<int64_t>::max(), df).isValid());
}

TEST(Timecode, Validity) {
  struct Case {
    const char* name;
    Timecode tc;
    bool valid;
  };
  const Case cases[] = {
      {"dropped label 00", {0, 1, 0, 0, df}, false},
      {"dropped label 01", {0, 1, 0, 1, df}, false},
      {"first label after the drop", {0, 1, 0, 2, df}, true},
      {"tenth minute", {0, 10, 0, 0, df}, true},
      {"same label at non-drop", {0, 1, 0, 0, ndf}, true},
      {"frames at the nominal rate", {1, 0, 0, 30, fps30}, false},
      {"frames 24 at 24 fps", {1, 0, 0, 24, fps24}, false},
      {"hour 24", {24, 0, 0, 0, fps30}, false},
      {"negative hours", {-1, 0, 0, 0, fps30}, false},
      {"minute 60", {0, 60, 0, 0, fps30}, false},
      {"second 60", {0, 0, 60, 0, fps30}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tc.isValid(), c.valid);
  }
  // Field values no real timecode holds saturate instead of overflowing.
  const Timecode huge{std::numeric_limits<int64_t>::max(), 59, 59, 29, fps30};
  EXPECT_EQ(huge.frameCount(), std::numeric_limits<int64_t>::max());
  EXPECT_GE((Timecode{std::numeric_limits<int64_t>::max(), 59, 59, 29, df}).frameCount(), 0);
  EXPECT_LT((Timecode{std::numeric_limits<int64_t>::min(), 0, 0, 0, fps24}).frameCount(), 0);
}

TEST(Timecode, Parsing) {
  struct Case {
    const char* text;
    TimecodeRate rate;
    std::optional<Timecode> expected;
  };
  const Timecode t{1, 2, 3, 4, fps30};
  const Case cases[] = {
      {"01:02:03:04", fps30, t},
      {"1.2.3.4", fps30, t},
      {" 01 ; 02 ;\t03 ; 04 ", fps30, t},
      {"01::02:03:04", fps30, t},
      {"+01:02:03:04", fps30, t},
      {"01:02:03", fps30, std::nullopt},
      {"01:02:03:04:05", fps30, std::nullopt},
      {"01:00:00:30", fps30, std::nullopt},
      {"01:00:00:29", fps30, Timecode{1, 0, 0, 29, fps30}},
      {"01:00:00:24", fps24, std::nullopt},
      {"-01:00:00:00", fps30, std::nullopt},
      {"01:0x:00:00", fps30, std::nullopt},
      {"01: :00:00:00", fps30, std::nullopt},
      {"00:01:00;00", df, std::nullopt},
      {"00:01:00:02", df, Timecode{0, 1, 0, 2, df}},
      {"9223372036854775808:00:00:00", fps30, std::nullopt},
      {"-9223372036854775808:00:00:00", fps30, std::nullopt},
      {"", fps30, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Timecode::parse(c.text, c.rate), c.expected);
  }
}

TEST(TimecodeDomain, FramesAndSecondsAtEveryRate) {
  struct Case {
    const char* name;
    TimecodeDomain domain;
    double seconds;
    int64_t frame;
    Timecode label;
  };
  const Case cases[] = {
      {"default domain at zero", TimecodeDomain::defaultDomain(), 0.0, 108000, {1, 0, 0, 0, fps30}},
      {"one second at 24", {fps24, 0}, 1.0, 24, {0, 0, 1, 0, fps24}},
      {"a rounding error below a frame at 25", {fps25, 0}, 1.16, 29, {0, 0, 1, 4, fps25}},
      {"one second at 29.97", {df, 0}, 1.0, 29, {0, 0, 0, 29, df}},
      {"a minute of real frames ends before a dropped minute",
       {df, 0},
       60.0,
       1798,
       {0, 0, 59, 28, df}},
      {"first frame of a dropped minute", {df, 0}, 60.06, 1800, {0, 1, 0, 2, df}},
      {"the tenth minute drops nothing", {df, 107892}, 60.0, 107892 + 1798, {1, 0, 59, 28, df}},
      {"one minute at non-drop lags behind",
       {ndf, 108000},
       60.0,
       108000 + 1798,
       {1, 0, 59, 28, ndf}},
      {"ten minutes at drop-frame", {df, 0}, 600.6, 18000, {0, 10, 0, 18, df}},
      {"before the origin", TimecodeDomain::defaultDomain(), -1.0, 107970, {0, 59, 59, 0, fps30}},
      {"far before the origin", TimecodeDomain::defaultDomain(), -4000.0, 0, {0, 0, 0, 0, fps30}},
      {"not a number", TimecodeDomain::defaultDomain(), NAN, 108000, {1, 0, 0, 0, fps30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.domain.frameCount(c.seconds), c.frame);
    EXPECT_EQ(c.domain.timecode(c.seconds), c.label);
    EXPECT_NEAR(c.domain.seconds(c.label),
                double(c.frame - c.domain.originFrames) / framesPerSecond(c.domain.rate), 1e-9);
  }
  // A frame boundary reached through the timecode gives back the same label.
  const TimecodeDomain dropFrame{df, 107892};
  const Timecode oneMinute{1, 1, 0, 2, df};
  EXPECT_EQ(dropFrame.timecode(dropFrame.seconds(oneMinute)), oneMinute);
  EXPECT_EQ(dropFrame.seconds(dropFrame.origin()), 0.0);
  // Exact frames carry the fraction the label drops, and the origin is left out.
  EXPECT_DOUBLE_EQ(dropFrame.exactFrames(1.0), 30000.0 / 1001.0);
  EXPECT_DOUBLE_EQ((TimecodeDomain{fps25, 0}.exactFrames(1.16)), 1.16 * 25);
  EXPECT_DOUBLE_EQ(dropFrame.seconds(int64_t{107892 + 1800}), 1800 * 1001.0 / 30000.0);
  EXPECT_DOUBLE_EQ(TimecodeDomain::defaultDomain().seconds(int64_t{107970}), -1.0);

  // An origin that no file could hold still never overflows.
  const TimecodeDomain huge{fps30, std::numeric_limits<int64_t>::max()};
  EXPECT_EQ(huge.frameCount(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(huge.frameCount(-1e300), 0);
  EXPECT_TRUE(std::isfinite(huge.seconds(Timecode{0, 0, 0, 0, fps30})));
}

TEST(TimecodeDomain, JsonForm) {
  const TimecodeDomain dropFrame = TimecodeDomain::fromOrigin(df, {1, 0, 0, 0, df});
  EXPECT_EQ(dropFrame.originFrames, 107892);
  const json::Value written = dropFrame.encode();
  EXPECT_EQ(written, json::parse(R"({"origin": "01:00:00;00", "rate": "29.97df"})"));
  EXPECT_EQ(TimecodeDomain::decode(json::Reader(written)), dropFrame);
  EXPECT_EQ(TimecodeDomain::defaultDomain().encode(),
            json::parse(R"({"origin": "01:00:00:00", "rate": "30"})"));
  // Any separator reads; the writer uses the rate's own.
  EXPECT_EQ(decodeDomain(R"({"rate": "25", "origin": "10;00;00;00"})").encode()["origin"],
            "10:00:00:00");

  struct Bad {
    const char* text;
    const char* message;
  };
  const Bad bad[] = {
      {R"({"rate": "25", "origin": "01:00:00:25"})",
       "'01:00:00:25' is not a valid 25 fps timecode at origin"},
      {R"({"rate": "29.97df", "origin": "00:01:00;00"})",
       "'00:01:00;00' is not a valid 29.97 fps drop timecode at origin"},
      {R"({"rate": "30", "origin": "99999999999999999999:00:00:00"})",
       "'99999999999999999999:00:00:00' is not a valid 30 fps timecode at origin"},
      {R"({"rate": "29.97", "origin": "01:00:00:00"})",
       "Cannot initialize TimecodeRate from invalid String value 29.97 at rate"},
      {R"({"origin": "01:00:00:00"})", "No value associated with key \"rate\"."},
      {R"({"rate": "30"})", "No value associated with key \"origin\"."},
      {R"({"rate": "30", "origin": 108000})", "Expected a string but found a number at origin."},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.text);
    EXPECT_EQ(errorOf([&] { decodeDomain(b.text); }), b.message);
  }
}

}  // namespace tavrin
