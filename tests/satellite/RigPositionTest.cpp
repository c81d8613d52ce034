#include <gtest/gtest.h>

#include <limits>

#include "TavrinCore/rig/wire/RigPosition.h"
#include "TavrinCore/satellite/ClockOffsetEstimator.h"

namespace tavrin {
namespace {

constexpr int64_t kSec = 1'000'000'000;

// 120 BPM 4/4: one beat is 0.5 s, 960 ticks.
RigSong songAt(int32_t index, std::string name) {
  RigSong s;
  s.index = index;
  s.name = std::move(name);
  s.endSeconds = 180;
  s.lengthSeconds = 180;
  s.parts = {{Uuid(), "Intro", 0, 7680, {}, {}}, {Uuid(), "Verse", 7680, 15360, {}, {}}};
  return s;
}

RigClock playing(double anchorSeconds, int64_t anchorHostNs, int32_t songIndex = 0) {
  RigClock c;
  c.isPlaying = true;
  c.anchorSeconds = anchorSeconds;
  c.anchorHostNs = anchorHostNs;
  c.songIndex = songIndex;
  c.generation = 5;
  return c;
}

}  // namespace

TEST(RigPosition, PlainReadingTimesAndTicks) {
  const RigSong song = songAt(0, "One");
  struct Case {
    const char* name;
    RigClock clock;
    int64_t at;
    double seconds;
    int64_t tick;
  };
  RigClock stopped = playing(12.0, 10 * kSec);
  stopped.isPlaying = false;
  const Case cases[] = {
      {"stopped reads its anchor early", stopped, 0, 12.0, 23040},
      {"stopped reads its anchor late", stopped, 99 * kSec, 12.0, 23040},
      {"playing runs one second per second", playing(1.0, 10 * kSec), 12 * kSec, 3.0, 5760},
      {"anchor ahead counts back to zero, never below", playing(1.0, 10 * kSec), 8 * kSec, 0.0, 0},
      // 1.5 ticks at 120 BPM is 1.5/1920 s: the tick rounds up, not down.
      {"tick rounds halves away from zero", playing(1.5 / 1920.0, 0), 0, 1.5 / 1920.0, 2},
      {"tick rounds below half down", playing(2.4999 / 1920.0, 0), 0, 2.4999 / 1920.0, 2},
      {"non-finite anchor reads 0", playing(std::numeric_limits<double>::quiet_NaN(), 0), kSec, 0.0,
       0},
      {"extreme host times saturate", playing(0, std::numeric_limits<int64_t>::min()),
       std::numeric_limits<int64_t>::max(), 9.223372036854775807e9, -1},
  };
  for (const auto& c : cases) {
    RigPosition p(song, c.clock, c.clock, c.at);
    EXPECT_DOUBLE_EQ(p.seconds, c.seconds) << c.name;
    if (c.tick >= 0) {
      EXPECT_EQ(p.tick, c.tick) << c.name;
    }
    EXPECT_EQ(p.rigHostNs, c.at) << c.name;
  }
}

TEST(RigPosition, FieldsComeFromTheirClock) {
  const RigSong song = songAt(3, "Three");
  RigClock anchor = playing(4.0, 0, 3);  // tick 7680: the Verse
  anchor.nextJump = {1, 100, -1, 0};
  RigClock latest = anchor;
  latest.generation = 9;
  latest.songIndex = 3;
  latest.pendingIndex = 4;
  latest.isArmed = true;
  latest.setStartHostNs = 77;
  latest.loopCount = 2;
  latest.loopPass = 1;
  latest.nextJump = {3, 0, -1, 0};
  latest.vampPartIndex = 1;
  RigPosition p(song, anchor, latest, 0);
  EXPECT_EQ(p.generation, 5u);
  EXPECT_EQ(p.nextJump, anchor.nextJump);
  EXPECT_EQ(p.pendingIndex, 4);
  EXPECT_TRUE(p.isArmed);
  EXPECT_EQ(p.setStartHostNs, 77);
  EXPECT_EQ(p.partIndex, 1);
  EXPECT_EQ(p.vampPartIndex, 1);
  EXPECT_EQ(p.loop, (LoopProgress{false, 2, 1}));  // a counted vamp
  EXPECT_EQ(p.musical.bar, 3);
  EXPECT_DOUBLE_EQ(p.bpm, 120.0);
  EXPECT_EQ(p.songName, "Three");

  for (int32_t vamp : {-1, 2, 99}) {
    latest.vampPartIndex = vamp;
    EXPECT_FALSE(RigPosition(song, anchor, latest, 0).vampPartIndex) << vamp;
  }
}

TEST(RigPosition, LoopProgressFromTheClock) {
  struct Case {
    int32_t vampPart, count, pass;
    std::optional<LoopProgress> loop;
  };
  const Case cases[] = {
      {-1, -1, 3, std::nullopt},                         // nothing runs
      {2, -1, 3, LoopProgress{false, std::nullopt, 0}},  // vamp without a count: endless
      {2, 0, 1, LoopProgress{false, std::nullopt, 1}},   // count 0: endless
      {2, 3, 2, LoopProgress{false, 3, 2}},              // counted vamp
      {-1, 3, 1, LoopProgress{true, 3, 1}},              // repeat of bars
      {-1, 4, -5, LoopProgress{true, 4, 0}},             // a pass below 0 reads 0
  };
  for (const auto& c : cases) {
    RigClock clock;
    clock.vampPartIndex = c.vampPart;
    clock.loopCount = c.count;
    clock.loopPass = c.pass;
    EXPECT_EQ(RigPosition::loopProgress(clock), c.loop) << c.vampPart << " " << c.count;
  }
}

TEST(RigPosition, CrossfadeShowsTheRetiringSongUntilItsMidpoint) {
  const RigSong oldSong = songAt(1, "Old");
  const RigSong newSong = songAt(2, "New");
  RigClock clock = playing(0.0, 100 * kSec, 2);
  clock.generation = 0;
  clock.crossfade = RigClock::Crossfade{1, 30.0, 100 * kSec, 4.0, false};  // midpoint 102 s
  RigClock latest = clock;
  auto holdsOld = [&](int32_t e) -> const RigSong* { return e == 1 ? &oldSong : nullptr; };
  auto holdsNothing = [](int32_t) -> const RigSong* { return nullptr; };
  auto holdsWrong = [&](int32_t) -> const RigSong* { return &newSong; };

  struct Case {
    const char* name;
    int64_t at;
    RigPosition::Retiring retiring;
    bool held;
    std::string shown;
  };
  const Case cases[] = {
      {"1 ns before the midpoint", 102 * kSec - 1, holdsOld, false, "Old"},
      {"at the midpoint", 102 * kSec, holdsOld, false, "New"},
      {"retiring song not held", 101 * kSec, holdsNothing, false, "New"},
      {"held under another entry", 101 * kSec, holdsWrong, false, "New"},
      {"held crossfade", 101 * kSec, holdsOld, true, "Old"},
  };
  for (const auto& c : cases) {
    latest.crossfade->held = c.held;
    RigPosition p = RigPosition::showing(newSong, clock, latest, c.at, c.retiring, std::nullopt);
    EXPECT_EQ(p.songName, c.shown) << c.name;
    if (c.shown == "Old") {
      EXPECT_TRUE(p.isPlaying);
      EXPECT_EQ(p.songIndex, 1);
      EXPECT_EQ(p.pendingIndex, 2);
      EXPECT_FALSE(p.countIn || p.loop || p.vampPartIndex);
      EXPECT_EQ(p.generation, std::numeric_limits<uint64_t>::max()) << c.name;
      EXPECT_DOUBLE_EQ(p.seconds, 30.0 + static_cast<double>(c.at - 100 * kSec) / 1e9) << c.name;
      const RigNextJump expected =
          c.held ? RigNextJump{0, 0, -1, 0} : RigNextJump{2, 61440, 2, 3840};
      EXPECT_EQ(p.nextJump, expected) << c.name;
    }
  }

  // No crossfade anywhere: the plain reading. One on `clock` is used when
  // `latest` carries none.
  RigClock plain = playing(0.0, 100 * kSec, 2);
  EXPECT_EQ(RigPosition::showing(newSong, plain, plain, 101 * kSec, holdsOld, 7),
            RigPosition(newSong, plain, plain, 101 * kSec));
  EXPECT_EQ(RigPosition::showing(newSong, clock, plain, 101 * kSec, holdsOld, 7).songName, "Old");
  EXPECT_EQ(RigPosition::showing(newSong, clock, plain, 101 * kSec, holdsOld, 7).generation, 7u);
}

TEST(ClockOffsetEstimator, ChoosesTheShortestRoundTripInTheWindow) {
  ClockOffsetEstimator e;
  EXPECT_FALSE(e.estimate(0));
  // t2/t3 on a rig clock 1 s ahead.
  e.add({0, kSec + 40, kSec + 50, 100});      // rtt 90
  e.add({200, kSec + 230, kSec + 230, 260});  // rtt 60, offset 1 s
  e.add({300, kSec + 500, kSec + 510, 700});  // rtt 390
  e.add({800, kSec + 700, kSec + 600, 900});  // rig runs backwards: refused
  e.add({900, kSec + 900, kSec + 901, 850});  // arrives before it left: refused
  ASSERT_EQ(e.samples.size(), 3u);
  auto est = e.estimate(1000);
  ASSERT_TRUE(est);
  EXPECT_EQ(est->offsetNs, kSec);
  EXPECT_EQ(est->roundTripNs, 60);
  EXPECT_EQ(est->sampleCount, 3);
  EXPECT_TRUE(est->isLocked);
  EXPECT_EQ(est->chosenAtNs, 260);
  // Out of the window, nothing is left to estimate from.
  EXPECT_FALSE(e.estimate(11 * kSec + 1000));
  // Two samples are not enough to lock.
  ClockOffsetEstimator two;
  two.add({0, 10, 10, 20});
  two.add({30, 40, 40, 50});
  EXPECT_FALSE(two.estimate(60)->isLocked);
  // Overflowing differences are refused rather than wrapped.
  two.add({std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
           std::numeric_limits<int64_t>::max(), 60});
  EXPECT_EQ(two.samples.size(), 2u);
}

}  // namespace tavrin
