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

namespace tavrin {
namespace {

using Kind = TimecodePlan::Issue::Kind;
constexpr auto p25 = TimecodeRate::fps25;
constexpr auto p30 = TimecodeRate::fps30;
constexpr auto pdf = TimecodeRate::fps2997DF;

TimecodePlan::SongFacts song(double seconds, double countIn = 0,
                             TimecodeDomain own = TimecodeDomain::defaultDomain()) {
  TimecodePlan::SongFacts f;
  f.seconds = seconds;
  f.countInSeconds = countIn;
  f.own = own;
  return f;
}

TimecodePlan::Issue collision(std::vector<int64_t> entries) {
  TimecodePlan::Issue i;
  i.kind = Kind::collision;
  i.entries = std::move(entries);
  return i;
}

TimecodePlan::Issue single(Kind kind, int64_t entry, double seconds = 0, double spacing = 0) {
  TimecodePlan::Issue i;
  i.kind = kind;
  i.entry = entry;
  i.seconds = seconds;
  i.spacingSeconds = spacing;
  return i;
}

std::vector<int64_t> origins(const TimecodePlan& plan,
                             const std::vector<TimecodePlan::SongFacts>& f) {
  std::vector<int64_t> out;
  for (const auto& d : plan.domains(f)) out.push_back(d.originFrames);
  return out;
}

TEST(TimecodePlan, MakingLabelsAndRates) {
  const auto plan = TimecodePlan::make(TimecodePlan::Mode::uniqueStarts, 45, p25);
  EXPECT_EQ(plan.spacingMinutes, 60);
  EXPECT_EQ(plan.startFrames, 90000);
  EXPECT_EQ(plan.label(), "Unique starts, every hour");
  EXPECT_EQ(TimecodePlan::make(TimecodePlan::Mode::uniqueStarts, 10, p25).label(),
            "Unique starts, every 10 min");
  EXPECT_EQ(TimecodePlan::make(TimecodePlan::Mode::continuous, 10, p25).label(), "Continuous");
  EXPECT_EQ(TimecodePlan{}.label(), "Each song's own");
  EXPECT_EQ(TimecodePlan::make(TimecodePlan::Mode::perSong, 60, pdf).startFrames, 107892);

  const auto late = TimecodePlan::make(TimecodePlan::Mode::perSong, 60, p30,
                                       Timecode{1, 0, 0, 29, p30}.frameCount());
  EXPECT_EQ(late.with(p25).startFrames, 90024);
  const auto minute = TimecodePlan::make(TimecodePlan::Mode::perSong, 60, p30,
                                         Timecode{1, 1, 0, 0, p30}.frameCount());
  EXPECT_EQ(minute.with(pdf).start(), (Timecode{1, 1, 0, 2, pdf}));
  EXPECT_EQ(minute.with(pdf).startFrames, 109692);
}

TEST(TimecodePlan, DomainsOfEachMode) {
  const std::vector<TimecodePlan::SongFacts> three = {song(100), song(100, 0, {p30, 0}), song(100)};
  auto unique = TimecodePlan::make(TimecodePlan::Mode::uniqueStarts, 20, p25);
  EXPECT_EQ(origins(unique, three), (std::vector<int64_t>{90000, 120000, 150000}));
  for (const auto& d : unique.domains(three)) EXPECT_EQ(d.rate, p25);

  auto drop = TimecodePlan::make(TimecodePlan::Mode::uniqueStarts, 15, pdf);
  const auto dropDomains = drop.domains(three);
  EXPECT_EQ(dropDomains[1].originFrames, 134866);
  EXPECT_EQ(dropDomains[1].origin(), (Timecode{1, 15, 0, 2, pdf}));
  EXPECT_EQ(dropDomains[2].origin(), (Timecode{1, 30, 0, 0, pdf}));

  // Every hour over 24 songs: the last wraps to midnight and says so.
  std::vector<TimecodePlan::SongFacts> day(24, song(600));
  auto hourly = TimecodePlan::make(TimecodePlan::Mode::uniqueStarts, 60, p30);
  const auto dayDomains = hourly.domains(day);
  EXPECT_EQ(dayDomains[22].origin(), (Timecode{23, 0, 0, 0, p30}));
  EXPECT_EQ(dayDomains[23].originFrames, 0);
  EXPECT_EQ(hourly.issues(day), std::vector<TimecodePlan::Issue>{single(Kind::pastMidnight, 23)});

  auto eleven = TimecodePlan::make(TimecodePlan::Mode::uniqueStarts, 60, p30,
                                   Timecode{23, 0, 0, 0, p30}.frameCount());
  const std::vector<TimecodePlan::SongFacts> two = {song(600), song(600)};
  EXPECT_EQ(eleven.domains(two)[1].originFrames, 0);
  EXPECT_EQ(eleven.issues(two), std::vector<TimecodePlan::Issue>{single(Kind::pastMidnight, 1)});
  EXPECT_TRUE(eleven.issues({song(600)}).empty());

  // Continuous: each song where the one before ended, plus its count-in.
  auto cont = TimecodePlan::make(TimecodePlan::Mode::continuous, 60, p25, 90000);
  std::vector<TimecodePlan::SongFacts> show = {song(180, 0, {p25, 0}), song(200, 4, {p25, 0}),
                                               song(100, 0, {p25, 0})};
  EXPECT_EQ(origins(cont, show), (std::vector<int64_t>{90000, 94600, 99600}));
  show[1].overlapSeconds = 4;
  EXPECT_EQ(origins(cont, show)[2], 99500);
  EXPECT_TRUE(cont.issues(show).empty());

  for (auto mode : {TimecodePlan::Mode::perSong, TimecodePlan::Mode::uniqueStarts,
                    TimecodePlan::Mode::continuous}) {
    const auto plan = TimecodePlan::make(mode, 60, p30);
    EXPECT_TRUE(plan.domains({}).empty() && plan.stretches({}).empty() && plan.issues({}).empty());
  }
}

TEST(TimecodePlan, IssuesOfEachMode) {
  // Each song's own: a chain of overlaps is one collision.
  const TimecodePlan perSong;
  const std::vector<TimecodePlan::SongFacts> chain = {
      song(100, 0, {p30, Timecode{1, 0, 0, 0, p30}.frameCount()}),
      song(100, 0, {p30, Timecode{1, 1, 0, 0, p30}.frameCount()}),
      song(100, 0, {p30, Timecode{1, 2, 30, 0, p30}.frameCount()}),
      song(60, 0, {p30, Timecode{3, 0, 0, 0, p30}.frameCount()}),
      song(60, 0, {p30, Timecode{3, 1, 0, 0, p30}.frameCount()}),
      song(60, 0, {p30, Timecode{3, 0, 30, 0, p30}.frameCount()})};
  EXPECT_EQ(perSong.issues(chain),
            (std::vector<TimecodePlan::Issue>{collision({0, 1, 2}), collision({3, 4, 5})}));
  // Spans that only touch do not collide; own rates do not matter here.
  const std::vector<TimecodePlan::SongFacts> touching = {
      song(60, 0, {p30, Timecode{1, 0, 0, 0, p30}.frameCount()}),
      song(60, 0, {p25, Timecode{1, 1, 0, 0, p25}.frameCount()})};
  EXPECT_TRUE(perSong.issues(touching).empty());

  // Unique starts: too long, then the rates that differ, last.
  auto tenMinutes = TimecodePlan::make(TimecodePlan::Mode::uniqueStarts, 10, p25);
  const std::vector<TimecodePlan::SongFacts> songs = {
      song(590, 0, {p25, 0}), song(100, 12, {p30, 0}), song(5000, 0, {p25, 0})};
  EXPECT_EQ(tenMinutes.issues(songs),
            (std::vector<TimecodePlan::Issue>{single(Kind::tooLong, 0, 602, 600), [] {
                                                TimecodePlan::Issue i;
                                                i.kind = Kind::rateDiffers;
                                                i.entries = {1};
                                                return i;
                                              }()}));

  // Stretches: length rounded up, two seconds of lock-on under unique starts.
  const auto stretches = tenMinutes.stretches({song(180.01)});
  EXPECT_EQ(stretches[0].lengthFrames, 4501);
  EXPECT_EQ(stretches[0].preRollFrames, 50);
  EXPECT_EQ(TimecodePlan::make(TimecodePlan::Mode::continuous, 10, p25)
                .stretches({song(180.01)})[0]
                .preRollFrames,
            0);
}

}  // namespace
}  // namespace tavrin
