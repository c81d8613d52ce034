#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TavrinCore/rig/wire/RigSetClock.h"
#include "TavrinCore/setlist/SetClock.h"

namespace tavrin {

namespace {

using Level = SetClockReadout::Level;

// A fixed-offset zone, so the readouts do not depend on where the tests run.
const TimeZone kZone = TimeZone::utcOffset(2 * 3600);

// 1 May 2024 at the given time of day in kZone.
std::time_t at(int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = 124;
  fields.tm_mon = 4;
  fields.tm_mday = 1;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return *kZone.moment(fields);
}

}  // namespace

TEST(SetClock, ParsesTypedCurfews) {
  struct Case {
    const char* text;
    std::optional<int64_t> minute;
  };
  const Case cases[] = {
      {"22:30", 1350},
      {"22.30", 1350},
      {"22h30", 1350},
      {"2230", 1350},
      {"10.30pm", 1350},
      {"10:30 PM", 1350},
      {" \t10:30 PM  ", 1350},
      {"\u00a022:30\u2009", 1350},
      {"22h", 1320},
      {"22", 1320},
      {"930", 570},
      {"12am", 0},
      {"12:05am", 5},
      {"12pm", 720},
      {"9pm", 1260},
      {"0am", {}},
      {"13pm", {}},
      {"7pm:30", {}},
      {"24:00", {}},
      {"23:60", {}},
      {"7:5", {}},
      {"07:5", {}},
      {"12345", {}},
      {":", {}},
      {"", {}},
      {"   ", {}},
      {"late", {}},
      {"-930", {}},
      {"1:2:3", {}},
      {"22:30\n", {}},
      {"99999999999999999999", {}},
      {"+9", 540},
      {"+-9", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SetClock::parseCurfew(c.text), c.minute);
  }
}

TEST(SetClock, WritesCurfewsAndDurations) {
  EXPECT_EQ(SetClock::curfewText(0), "00:00");
  EXPECT_EQ(SetClock::curfewText(1439), "23:59");
  EXPECT_EQ(SetClock::curfewText(1350), "22:30");
  EXPECT_EQ(SetClock::curfewText(1500), "01:00");

  struct Case {
    double seconds;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {3725.9, "1:02:05"}, {0.4, "0:00:00"},  {-5, "0:00:00"},  {90000, "25:00:00"},
      {nan, "0:00:00"},    {-inf, "0:00:00"}, {inf, "0:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(SetClock::hms(c.seconds), c.text);
  }
  // Huge values are shown, never pushed through an undefined conversion.
  EXPECT_FALSE(SetClock::hms(1e300).empty());
}

TEST(SetClock, CountsDownToTheCurfew) {
  struct Case {
    const char* name;
    int64_t curfew;
    std::time_t now;
    const char* text;
    Level level;
  };
  const Case cases[] = {
      {"ten minutes ahead", 1380, at(22, 50, 0), "-0:10:00", Level::warning},
      {"one second more", 1380, at(22, 49, 59), "-0:10:01", Level::normal},
      {"reached", 1380, at(23, 0, 0), "+0:00:00", Level::over},
      {"half an hour over", 1380, at(23, 30, 0), "+0:30:00", Level::over},
      {"after midnight", 60, at(23, 0, 0), "-2:00:00", Level::normal},
      {"thirteen hours back wraps ahead", 600, at(23, 0, 0), "-11:00:00", Level::normal},
      {"exactly twelve hours counts as ahead", 660, at(23, 0, 0), "-12:00:00", Level::normal},
      {"eleven hours back has passed", 720, at(23, 0, 0), "+11:00:00", Level::over},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r =
        SetClock::readout(c.now, std::nullopt, std::nullopt, std::nullopt, c.curfew, kZone);
    EXPECT_EQ(r.timeOfDay, SetClock::timeOfDay(c.now, kZone));
    EXPECT_EQ(r.curfew, c.text);
    EXPECT_EQ(r.curfewLevel, c.level);
  }
  EXPECT_EQ(SetClock::timeOfDay(at(9, 5, 59), kZone), "09:05");
}

TEST(SetClock, CurfewMinutesFromPeersStayInTheDay) {
  // A minute outside the day shows no curfew; the countdown stays in range
  // for any minute (no stepping a day at a time).
  for (int64_t minute : {int64_t{-1}, int64_t{1440}, std::numeric_limits<int64_t>::max(),
                         std::numeric_limits<int64_t>::min()}) {
    SCOPED_TRACE(minute);
    const auto r =
        SetClock::readout(at(23, 0, 0), std::nullopt, std::nullopt, std::nullopt, minute, kZone);
    EXPECT_FALSE(r.curfew);
    EXPECT_EQ(r.curfewLevel, Level::normal);
    const double s = SetClock::secondsToCurfew(minute, at(23, 0, 0), kZone);
    EXPECT_GT(s, -43200);
    EXPECT_LE(s, 43200);
  }
}

RigPosition reading(double seconds, double endSeconds, int32_t songIndex, int64_t rigHostNs,
                    int64_t setStartHostNs) {
  RigPosition p;
  p.seconds = seconds;
  p.endSeconds = endSeconds;
  p.songIndex = songIndex;
  p.rigHostNs = rigHostNs;
  p.setStartHostNs = setStartHostNs;
  return p;
}

TEST(SetClock, ReadsARigPosition) {
  RigSetlistInfo setlist;
  for (double seconds : {200.0, 100.0, -50.0, 30.0}) {
    RigSetlistEntry e;
    e.seconds = seconds;
    setlist.entries.push_back(e);
  }
  setlist.curfewMinute = 1380;
  const std::time_t now = at(22, 0, 0);

  struct Case {
    const char* name;
    std::optional<RigPosition> position;
    bool withSetlist;
    std::optional<std::string> sinceStart;
    std::optional<std::string> timeLeft;
    std::optional<std::string> curfew;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"no position", std::nullopt, true, {}, {}, "-1:00:00"},
      {"first song", reading(50, 200, 0, 5'000'000'000, 1'000'000'000), true, "0:00:04", "-0:04:40",
       "-1:00:00"},
      {"set not started", reading(50, 200, 0, 5'000'000'000, 0), true, {}, "-0:04:40", "-1:00:00"},
      {"reading before the set start", reading(0, 10, 3, 1, 2), true, {}, "-0:00:10", "-1:00:00"},
      {"fraction of a second", reading(0, 10, 3, 1'400'000'000, 1'000'000'000), true, "0:00:00",
       "-0:00:10", "-1:00:00"},
      {"last song", reading(20, 30, 3, 2, 1), true, "0:00:00", "-0:00:10", "-1:00:00"},
      {"negative entry adds nothing", reading(0, 100, 1, 2, 1), true, "0:00:00", "-0:02:10",
       "-1:00:00"},
      {"past the end", reading(40, 30, 3, 2, 1), true, "0:00:00", "-0:00:00", "-1:00:00"},
      {"start before the host clock's origin",
       reading(0, 10, 3, std::numeric_limits<int64_t>::max(), -5),
       true,
       {},
       "-0:00:10",
       "-1:00:00"},
      {"no setlist", reading(0, 100, 0, 2, 1), false, "0:00:00", "-0:01:40", {}},
      {"no current song", reading(0, 100, -1, 2, 1), true, "0:00:00", "-0:01:40", "-1:00:00"},
      {"song index past the list", reading(0, 100, 99, 2, 1), true, "0:00:00", "-0:01:40",
       "-1:00:00"},
      {"garbage numbers", reading(nan, nan, 0, 2, 1), true, "0:00:00", "-0:02:10", "-1:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = SetClock::readout(
        c.position, c.withSetlist ? std::optional(setlist) : std::nullopt, now, kZone);
    EXPECT_EQ(r.timeOfDay, "22:00");
    EXPECT_EQ(r.sinceStart, c.sinceStart);
    EXPECT_EQ(r.timeLeft, c.timeLeft);
    EXPECT_EQ(r.curfew, c.curfew);
  }
}

TEST(SetClock, ReadoutsHashByValue) {
  const auto a = SetClock::readout(at(22, 50, 0), 12.0, 30.0, -4.0, 1380, kZone);
  const auto b = SetClock::readout(at(22, 50, 0), 12.0, 30.0, std::nullopt, 1380, kZone);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.timeLeft, "-0:00:30");
  EXPECT_EQ(std::hash<SetClockReadout>{}(a), std::hash<SetClockReadout>{}(b));
  const auto c = SetClock::readout(at(22, 50, 1), 12.0, 30.0, 4.0, 1380, kZone);
  EXPECT_NE(a, c);
  EXPECT_EQ(c.timeLeft, "-0:00:34");
}

}  // namespace tavrin
