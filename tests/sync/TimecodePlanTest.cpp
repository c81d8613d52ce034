#include <gtest/gtest.h>

#include <limits>

#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/sync/TimecodePlan.h"

namespace tavrin {

using Mode = TimecodePlan::Mode;

TEST(TimecodePlan, StretchCountsFramesUpAndRaisesShortCountIns) {
  struct Case {
    const char* name;
    Mode mode;
    TimecodeRate rate;
    double seconds;
    double countIn;
    int64_t length;
    int64_t preRoll;
  };
  const Case cases[] = {
      {"whole seconds", Mode::perSong, TimecodeRate::fps25, 180.0, 0, 4500, 0},
      {"a quarter frame more", Mode::perSong, TimecodeRate::fps25, 180.01, 0, 4501, 0},
      {"29.97 non-drop", Mode::continuous, TimecodeRate::fps2997NDF, 60.0, 0, 1799, 0},
      {"29.97 drop", Mode::continuous, TimecodeRate::fps2997DF, 60.0, 0, 1799, 0},
      {"count-in per song", Mode::perSong, TimecodeRate::fps25, 10, 1.5, 250, 38},
      {"count-in continuous", Mode::continuous, TimecodeRate::fps25, 10, 1.5, 250, 38},
      {"count-in raised", Mode::uniqueStarts, TimecodeRate::fps25, 10, 1.5, 250, 50},
      {"no count-in raised", Mode::uniqueStarts, TimecodeRate::fps2997DF, 0, 0, 0, 60},
      {"no count-in continuous", Mode::continuous, TimecodeRate::fps2997DF, 0, 0, 0, 0},
      {"long count-in kept", Mode::uniqueStarts, TimecodeRate::fps24, 0, 3.0, 0, 72},
      {"whole product unchanged", Mode::continuous, TimecodeRate::fps30, 2.0, 2.0, 60, 60},
      {"not a number", Mode::continuous, TimecodeRate::fps25,
       std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0, 0},
      {"huge saturates", Mode::continuous, TimecodeRate::fps25, 1e300, 0,
       std::numeric_limits<int64_t>::max(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimecodePlan plan;
    plan.mode = c.mode;
    const std::vector<TimecodePlan::SongFacts> facts = {{1, 1}, {c.seconds, c.countIn}};
    const TimecodeDomain domain{c.rate, 90000};
    const auto s = plan.stretch(1, domain, facts);
    EXPECT_EQ(s, (TimecodePlan::Stretch{1, 90000, c.length, c.preRoll, c.rate}));
  }
}

TEST(TimecodePlan, StretchHoldsItsPreRollButNotItsEnd) {
  const TimecodePlan::Stretch s{0, 1000, 100, 50, TimecodeRate::fps25};
  EXPECT_EQ(s.firstFrame(), 950);
  EXPECT_EQ(s.endFrame(), 1100);
  EXPECT_FALSE(s.contains(949));
  EXPECT_TRUE(s.contains(950));
  EXPECT_TRUE(s.contains(1099));
  EXPECT_FALSE(s.contains(1100));
  const TimecodePlan::Stretch edge{0, std::numeric_limits<int64_t>::max(), 10,
                                   std::numeric_limits<int64_t>::min(), TimecodeRate::fps25};
  EXPECT_EQ(edge.endFrame(), std::numeric_limits<int64_t>::max());
}

TEST(TimecodePlan, ReadsAndWritesItsJSON) {
  TimecodePlan plan;
  plan.mode = Mode::uniqueStarts;
  plan.spacingMinutes = 30;
  plan.rate = TimecodeRate::fps25;
  plan.startFrames = Timecode::parse("01:00:00:00", TimecodeRate::fps25)->frameCount();
  const json::Value written = plan.encode();
  EXPECT_EQ(
      written,
      json::parse(R"({"mode":"uniqueStarts","rate":"25","spacing":30,"start":"01:00:00:00"})"));
  EXPECT_EQ(TimecodePlan::decode(json::Reader(written)), plan);

  // Unreadable or missing keys fall back one by one.
  const auto lenient = TimecodePlan::decode(json::Reader(
      json::parse(R"({"mode":"Unique","rate":25,"spacing":45,"start":"99:00:00:00"})")));
  EXPECT_EQ(lenient.mode, Mode::perSong);
  EXPECT_EQ(lenient.spacingMinutes, 60);
  EXPECT_EQ(lenient.rate, TimecodeRate::fps30);
  EXPECT_EQ(lenient.startFrames, 108000);
  EXPECT_EQ(TimecodePlan::decode(json::Reader(json::parse("[]"))), TimecodePlan{});

  TimecodePlan drop;
  drop.rate = TimecodeRate::fps2997DF;
  drop.startFrames =
      TimecodePlan::decode(json::Reader(json::parse(R"({"rate":"29.97df"})"))).startFrames;
  EXPECT_EQ(TimecodePlan::decode(json::Reader(drop.encode())), drop);
  EXPECT_EQ(Timecode::fromFrameCount(drop.startFrames, drop.rate).frameCount(), drop.startFrames);
}

}  // namespace tavrin
