#include <gtest/gtest.h>

#include "TavrinCore/transport/PendingJump.h"

namespace tavrin {

namespace {

using Plan = PendingJump::RestagePlan;
using Request = PendingJump::Request;
using Held = PendingJump::Held;

TransportStatus playing(int32_t program, int64_t pendingID, int64_t pendingFireAt, int64_t lastID,
                        int64_t callbacks) {
  TransportStatus s;
  s.isPlaying = true;
  s.liveProgram = program;
  s.pendingStageID = pendingID;
  s.pendingFireAt = pendingFireAt;
  s.lastStageID = lastID;
  s.callbacks = callbacks;
  return s;
}

}  // namespace

TEST(PendingJump, StartingStatus) {
  const TransportStatus status;
  EXPECT_FALSE(status.isPlaying);
  EXPECT_EQ(status.liveProgram, -1);
  EXPECT_EQ(status.pendingFireAt, -1);
  EXPECT_EQ(status.pendingStageID, 0);
}

TEST(PendingJump, HoldDistanceAndRestagePlans) {
  EXPECT_EQ(PendingJump::holdDistance(2400, 48000), 9600);
  EXPECT_EQ(PendingJump::holdDistance(2400, 44100), 4800 + 4410);
  EXPECT_EQ(PendingJump::holdDistance(2400, 44105), 4800 + 4411);
  EXPECT_EQ(PendingJump::holdDistance(INT64_MAX, 48000), INT64_MAX);

  struct Case {
    const char* name;
    int64_t fireAt;
    bool posted;
    Plan plan;
  };
  const int64_t now = 1'000'000;
  const Case cases[] = {
      {"far enough: hold", now + 9600, false, Plan::holdTheJump},
      {"far enough and posted: hold", now + 9600, true, Plan::holdTheJump},
      {"near, not posted: into", now + 9599, false, Plan::intoTheJump},
      {"near, posted, a lead away: into", now + 9599, true, Plan::intoTheJump},
      {"exactly a lead away, posted: into", now + 2400, true, Plan::intoTheJump},
      {"within the lead, posted: after", now + 2399, true, Plan::afterTheJump},
      {"within the lead, not posted: into", now + 2399, false, Plan::intoTheJump},
      {"no fire time, not posted: into", -1, false, Plan::intoTheJump},
      {"no fire time, posted: after", -1, true, Plan::afterTheJump},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PendingJump::restagePlan(c.fireAt, now, 2400, 48000, c.posted), c.plan);
  }
}

TEST(PendingJump, HeldStates) {
  const Held held{Request{10, 3, 96000, 500000, 90}, Request{11, 4, 0, 480000, 100}};
  struct Case {
    const char* name;
    TransportStatus status;
    Held::State state;
  };
  TransportStatus stopped = playing(4, 0, -1, 11, 120);
  stopped.isPlaying = false;
  const Case cases[] = {
      {"stopped wins over due", stopped, Held::State::gone},
      // The jump's program is no longer live (the restage replaced it with 4,
      // and the jump was posted for 3).
      {"jump program not live", playing(4, 11, 480000, 9, 101), Held::State::gone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(held.state(c.status), c.state);
  }

  // The usual case: jump and restage against the same live program.
  const Held same{Request{10, 4, 96000, 500000, 90}, Request{11, 4, 0, 480000, 100}};
  const Case sameCases[] = {
      {"restage fired: due", playing(4, 0, -1, 11, 120), Held::State::due},
      {"restage pending: waiting", playing(4, 11, 480000, 9, 105), Held::State::waiting},
      {"not seen yet: waiting", playing(4, 9, 300, 8, 101), Held::State::waiting},
      {"not seen after two callbacks: gone", playing(4, 9, 300, 8, 102), Held::State::gone},
      {"newer stage pending: gone", playing(4, 12, 300, 9, 101), Held::State::gone},
      {"newer stage fired: gone", playing(4, 0, -1, 12, 101), Held::State::gone},
      {"other program live: gone", playing(5, 11, 480000, 9, 101), Held::State::gone},
  };
  for (const auto& c : sameCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(same.state(c.status), c.state);
  }
  // A restage of another program than the live one, not fired: gone.
  const Held other{Request{10, 4, 96000, 500000, 90}, Request{11, 6, 0, 480000, 100}};
  EXPECT_EQ(other.state(playing(4, 11, 480000, 9, 101)), Held::State::gone);
  EXPECT_EQ(other.state(playing(4, 0, -1, 11, 101)), Held::State::due);
}

TEST(PendingJump, Resolve) {
  const Request request{20, 7, 123456, 900000, 100};
  struct Case {
    const char* name;
    std::optional<Request> request;
    TransportStatus status;
    std::optional<PendingJump> jump;
  };
  TransportStatus stopped = playing(7, 20, 880000, 0, 101);
  stopped.isPlaying = false;
  const Case cases[] = {
      {"no request", std::nullopt, playing(7, 0, -1, 0, 101), std::nullopt},
      {"stopped", request, stopped, std::nullopt},
      {"other program", request, playing(8, 20, 880000, 0, 101), std::nullopt},
      {"held by the renderer: its fire sample wins", request, playing(7, 20, 880000, 0, 500),
       PendingJump{123456, 880000}},
      {"in flight one callback later", request, playing(7, 0, -1, 0, 101),
       PendingJump{123456, 900000}},
      {"two callbacks later without a trace", request, playing(7, 0, -1, 0, 102), std::nullopt},
      {"a newer stage pending", request, playing(7, 21, 5, 0, 101), std::nullopt},
      {"a newer stage fired", request, playing(7, 0, -1, 21, 101), std::nullopt},
      {"it fired already", request, playing(7, 0, -1, 20, 101), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PendingJump::resolve(c.request, c.status), c.jump);
  }

  const Held held{Request{30, 7, 777, 999999, 100}, Request{31, 7, 0, 880000, 100}};
  EXPECT_EQ(PendingJump::resolve(std::nullopt, held, playing(7, 31, 880000, 0, 101)),
            (PendingJump{777, 999999}));
  EXPECT_EQ(PendingJump::resolve(request, held, playing(7, 0, -1, 31, 150)),
            (PendingJump{777, 999999}));
  // A held jump that is gone leaves the posted request to decide.
  EXPECT_EQ(PendingJump::resolve(request, held, playing(7, 20, 880000, 32, 150)),
            (PendingJump{123456, 880000}));
  EXPECT_EQ(PendingJump::resolve(std::nullopt, std::nullopt, playing(7, 0, -1, 0, 0)),
            std::nullopt);
}

}  // namespace tavrin
