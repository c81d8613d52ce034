#include <gtest/gtest.h>

#include <algorithm>
#include <asio.hpp>
#include <cmath>
#include <limits>

#include "TavrinCore/rig/wire/RigProtocol.h"
#include "TavrinCore/satellite/SatelliteClient.h"
#include "rig/RigHarness.h"
#include "satellite/SatelliteHarness.h"

namespace tavrin {
namespace {

using namespace satellitetest;

}  // namespace

TEST(SatelliteState, LabelsAndEquality) {
  struct Case {
    State state;
    const char* label;
  };
  const Case cases[] = {
      {State::idle(), "Not connected"},
      {State::connecting(), "Connecting\u2026"},
      {State::waitingForRig(), "Waiting for the rig\u2026"},
      {State::connected("Main rig"), "Connected to Main rig"},
      {State::failed(""), "Failed: "},
      {State::failed("no route"), "Failed: no route"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.state.label(), c.label);
  EXPECT_EQ(State::connected("A"), State::connected("A"));
  EXPECT_NE(State::connected("A"), State::connected("B"));
  EXPECT_NE(State::failed("x"), State::failed("y"));
  EXPECT_NE(State::connected("x"), State::failed("x"));
  EXPECT_EQ(State::idle(), State::idle());
}

TEST(SatelliteClient, StaleClocksByWrappingSequence) {
  struct Case {
    const char* name;
    uint32_t first, second;
    bool secondAccepted;
  };
  const Case cases[] = {
      {"one behind is stale", 10, 9, false},
      {"63 behind is stale", 100, 37, false},
      {"70 behind is a restart", 100, 30, true},
      {"wrap to 0 is newer", 0xFFFFFFFFu, 0, true},
      {"0 after the wrap is newer than 4294967290", 4294967290u, 3, true},
      {"same sequence again is taken", 5, 5, true},
  };
  for (const auto& c : cases) {
    ManualHostClock clock;
    MainQueue main{clock};
    SatelliteClient client("Pad", main, clock);
    client.handlePacket(clockPacket(c.first), 1);
    client.handlePacket(clockPacket(c.second), 2);
    EXPECT_EQ(client.clock->sequence, c.secondAccepted ? c.second : c.first) << c.name;
    EXPECT_EQ(client.staleClocksIgnored, c.secondAccepted ? 0 : 1) << c.name;
    EXPECT_EQ(client.clocksReceived, c.secondAccepted ? 2 : 1) << c.name;
  }
}

TEST(SatelliteClient, WelcomeClockAndGoodbyeDriveTheState) {
  ManualHostClock clock;
  MainQueue main{clock};
  SatelliteClient client("Pad", main, clock);
  client.handlePacket(clockPacket(50), 5);
  EXPECT_EQ(client.state, State::connected("rig"));  // a rig that sends clocks is followed
  client.handlePacket(
      OSCPacket(OSCMessage(RigProtocol::welcome, {"Stage", RigProtocol::version, "abc", true})), 6);
  EXPECT_EQ(client.state, State::connected("Stage"));
  EXPECT_EQ(client.nonce, "abc");
  EXPECT_TRUE(client.authRequired);
  EXPECT_FALSE(client.clock);
  // After a welcome a lower sequence is not stale.
  client.handlePacket(clockPacket(3), 7);
  EXPECT_EQ(client.clock->sequence, 3u);
  // A new generation keeps the old one's last clock, the next clears it.
  client.handlePacket(clockPacket(4, 2), 8);
  ASSERT_TRUE(client.previousClock);
  EXPECT_EQ(client.previousClock->generation, 1u);
  client.handlePacket(clockPacket(5, 2), 9);
  EXPECT_FALSE(client.previousClock);
  client.handlePacket(OSCPacket(OSCMessage(RigProtocol::bye)), 10);
  EXPECT_EQ(client.state, State::waitingForRig());
  EXPECT_FALSE(client.welcomed());
  EXPECT_TRUE(client.clock);  // documents and clock stay
  // A welcome with no arguments still connects.
  client.handlePacket(OSCPacket(OSCMessage(RigProtocol::welcome)), 11);
  EXPECT_EQ(client.state, State::connected("rig"));
  EXPECT_FALSE(client.authRequired);

  // Pongs: floats read as integers; a text among the first three is ignored.
  client.handlePacket(OSCPacket(OSCMessage(RigProtocol::pong, {1.0f, 2.0, int64_t{3}})), 4);
  EXPECT_EQ(client.pongsReceived, 1);
  client.handlePacket(OSCPacket(OSCMessage(RigProtocol::pong, {int64_t{1}, "x", int64_t{3}})), 4);
  EXPECT_EQ(client.pongsReceived, 1);
}

TEST(SatelliteClient, ClockInForceAroundAnAnnouncedAnchor) {
  ManualHostClock clock;
  MainQueue main{clock};
  SatelliteClient client("Pad", main, clock);
  EXPECT_FALSE(client.clockAt(0));
  const int64_t anchor = 100 * kSec;
  client.handlePacket(clockPacket(1, 6, 50 * kSec), 1);
  EXPECT_EQ(client.clockAt(0)->generation, 6u);  // one clock: in force at every time
  client.handlePacket(clockPacket(2, 7, anchor), 2);
  struct Case {
    int64_t at;
    uint64_t generation;
  };
  const Case cases[] = {
      {anchor - 600'000'000, 7}, {anchor - 500'000'000, 6}, {anchor - 1, 6}, {anchor, 7},
      {anchor + kSec, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(client.clockAt(c.at)->generation, c.generation) << c.at;
  // The same generation again: the newest clock always.
  client.handlePacket(clockPacket(3, 7, anchor), 3);
  EXPECT_EQ(client.clockAt(anchor - 1)->generation, 7u);
  EXPECT_EQ(client.clockAt(std::numeric_limits<int64_t>::min())->generation, 7u);
}

TEST(SatelliteClient, PositionFollowsTheOffsetAndHeldSongs) {
  ManualHostClock clock;
  MainQueue main{clock};
  SatelliteClient client("Pad", main, clock);
  RigSong current;
  current.index = 0;
  current.name = "Current";
  client.song = current;
  client.handlePacket(clockPacket(1, 1, 0, 0), 1);
  EXPECT_FALSE(client.position(0));  // no estimate yet
  // Rig 2 s ahead: t2 = t1 + 2 s, no travel time.
  client.handlePacket(pong(kSec, 3 * kSec, 3 * kSec), kSec);
  ASSERT_TRUE(client.sync);
  EXPECT_EQ(client.sync->offsetNs, 2 * kSec);
  EXPECT_DOUBLE_EQ(client.position(5 * kSec)->seconds, 7.0);
  // The estimate ages out of its window; the last one still serves.
  client.tick();  // no transport: nothing happens
  client.sync.reset();
  EXPECT_DOUBLE_EQ(client.position(5 * kSec)->seconds, 7.0);
  // A clock whose entry is not held shows the current song.
  client.handlePacket(clockPacket(2, 1, 0, 9), 2);
  EXPECT_EQ(client.position(0)->songName, "Current");
  RigSong other = current;
  other.index = 9;
  other.name = "Upcoming";
  client.upcomingSong = other;
  client.handlePacket(clockPacket(3, 1, 0, 9), 3);  // the upcoming song becomes current
  EXPECT_EQ(client.song->name, "Upcoming");
  EXPECT_EQ(client.previousSong->name, "Current");
  EXPECT_EQ(client.position(0)->songName, "Upcoming");
}

TEST(SatelliteClient, MarksIndexReadsPairsAndSkipsBadOnes) {
  ManualHostClock clock;
  MainQueue main{clock};
  SatelliteClient client("Pad", main, clock);
  const Uuid a = *Uuid::parse("11111111-1111-4111-8111-111111111111");
  const Uuid b = *Uuid::parse("22222222-2222-4222-8222-222222222222");
  client.marksHashes = {{a, 1}, {b, 2}};
  client.lastMarksRequestNs = 99;
  std::map<Uuid, uint32_t> told;
  client.onMarksIndex = [&](const std::map<Uuid, uint32_t>& i) { told = i; };
  client.handlePacket(
      OSCPacket(OSCMessage(RigProtocol::marksIndex, {a.string(), int32_t(-1), "not a uuid",
                                                     int32_t(5), b.string(), "x", "dangling"})),
      1);
  EXPECT_EQ(client.marksIndex, (std::map<Uuid, uint32_t>{{a, 0xFFFFFFFFu}}));
  EXPECT_EQ(told, client.marksIndex);
  EXPECT_EQ(client.marksHashes, (std::map<Uuid, uint32_t>{{a, 1}}));
  EXPECT_EQ(client.lastMarksRequestNs, 0);
}

TEST(SatelliteClient, HelloAndPingArguments) {
  const Uuid player = *Uuid::parse("AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA");
  EXPECT_EQ(SatelliteClient::hello("Pad", std::nullopt, SatelliteDevice::iPad),
            OSCMessage(RigProtocol::hello, {"Pad", int32_t{1}, ""}));
  EXPECT_EQ(SatelliteClient::hello("TV", player, SatelliteDevice::tv),
            OSCMessage(RigProtocol::hello, {"TV", int32_t{1}, player.string(), "tv"}));
  EXPECT_EQ(SatelliteClient::hello("P", std::nullopt, SatelliteDevice::iPhone).arguments.back(),
            OSCValue("iphone"));

  ManualHostClock clock;
  MainQueue main{clock};
  SatelliteClient client("Pad", main, clock);
  client.setPlayerID(player);
  EXPECT_TRUE(client.pingArguments().empty());  // no estimate: the stamp travels alone
  client.handlePacket(pong(0, 10, 10), 20);
  EXPECT_EQ(client.pingArguments(),
            (std::vector<OSCValue>{int64_t{20}, int64_t{0}, false, player.string()}));
}

TEST(SatelliteClient, TickSchedulePingsHellosAndReconnects) {
  SilentRig rig;
  ClientHarness h;
  h.client.connect("127.0.0.1", rig.port());
  ASSERT_TRUE(h.pumpUntil([&] { return h.client.state == State::waitingForRig(); }));
  h.client.transport()->syncOnQueue([] {});
  auto first = rig.drain();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].address, RigProtocol::hello);

  std::vector<int> pingTicks, helloTicks;
  for (int tick = 1; tick <= 40; ++tick) {
    h.step();
    for (const auto& m : rig.drain()) {
      if (m.address == RigProtocol::ping) {
        pingTicks.push_back(tick);
        ASSERT_EQ(m.arguments.size(), 1u);
        EXPECT_EQ(m.arguments[0].intValue(), h.clock.nowNanos());
      }
      if (m.address == RigProtocol::hello) helloTicks.push_back(tick);
    }
  }
  std::vector<int> expectedPings;
  for (int t = 1; t <= 20; ++t) expectedPings.push_back(t);
  for (int t : {25, 30, 35, 40}) expectedPings.push_back(t);
  EXPECT_EQ(pingTicks, expectedPings);
  EXPECT_EQ(helloTicks, (std::vector<int>{20, 40}));
  EXPECT_EQ(h.client.pingsSent, 24);
  EXPECT_EQ(h.client.reconnects, 0);

  // No pong for more than 4 s: the 41st tick reconnects.
  h.step();
  EXPECT_EQ(h.client.reconnects, 1);
  ASSERT_FALSE(h.logs.empty());
  EXPECT_NE(std::find(h.logs.begin(), h.logs.end(),
                      "reconnect #1: last pong never, socket up 4.1 s, pings 24 pongs 0 clocks 0"),
            h.logs.end());
  // The fresh transport greets again (its ready report comes from its own
  // thread, whenever that runs) and its tick count starts over.
  ASSERT_TRUE(h.pumpUntil([&] { return h.client.state == State::waitingForRig(); }));
  EXPECT_EQ(h.client.ticks(), 0);

  // The status line comes on the first tick, then at most every 5 s.
  const std::string firstStatus =
      "state Waiting for the rig\u2026 \u00B7 pings 1 pongs 0 clocks 0 \u00B7 last pong \u2014 "
      "\u00B7 last clock \u2014 \u00B7 sync none \u00B7 gen 0";
  std::vector<std::string> statusLines;
  for (const auto& l : h.logs)
    if (l.rfind("state ", 0) == 0) statusLines.push_back(l);
  ASSERT_FALSE(statusLines.empty());
  EXPECT_EQ(statusLines[0], firstStatus);
  EXPECT_EQ(statusLines.size(), 1u);  // 4.1 s so far: no second line yet

  for (int i = 0; i < 41; ++i) h.step();
  EXPECT_EQ(h.client.reconnects, 2);  // about every 4.1 s while the rig stays silent

  // disconnect says goodbye.
  rig.drain();
  h.client.disconnect();
  EXPECT_EQ(h.client.state, State::idle());
  auto last = rig.drain();
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back().address, RigProtocol::bye);
}

TEST(SatelliteClient, SelfTestAgainstTheRigOnLoopback) {
  test::RigHarness rig;
  SatelliteClient client("Self test", rig.main, rig.clock);
  std::vector<State> states;
  client.onState = [&](const State& s) { states.push_back(s); };
  client.connect("127.0.0.1", rig.port);
  ASSERT_TRUE(rig.pumpUntil([&] { return client.state == State::connected("Rig"); }));
  EXPECT_EQ(states, (std::vector<State>{State::connecting(), State::waitingForRig(),
                                        State::connected("Rig")}));
  for (int i = 0; i < 5; ++i) {
    rig.main.advance(rig.clock, 0.1);
    const int64_t want = i + 1;
    ASSERT_TRUE(rig.pumpUntil([&] { return client.pongsReceived >= want; }));
  }
  rig.main.advance(rig.clock, 0.1);
  ASSERT_TRUE(client.sync);
  EXPECT_TRUE(client.sync->isLocked);
  EXPECT_EQ(client.sync->offsetNs, 0);  // one shared clock: the true offset is 0

  // The rig leaves: the client waits and keeps greeting.
  rig.server.stop();
  ASSERT_TRUE(rig.pumpUntil([&] { return client.state == State::waitingForRig(); }));
}

}  // namespace tavrin

namespace tavrin {

TEST(SatelliteClient, StageMessagesAndDismissal) {
  ManualHostClock clock;
  MainQueue main{clock};
  SatelliteClient client("Pad", main, clock);
  const Uuid me = *Uuid::parse("AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA");
  const Uuid other = *Uuid::parse("BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB");
  auto say = [&](const std::string& text, const std::string& target, int32_t sequence) {
    client.handlePacket(OSCPacket(OSCMessage(RigProtocol::message, {text, target, sequence})), 1);
  };
  client.dismissMessage();  // nothing there: nothing changes
  EXPECT_FALSE(client.dismissedMessage);

  struct Case {
    const char* name;
    std::optional<Uuid> player;
    std::string text, target;
    bool visible;
  };
  const Case cases[] = {
      {"to everybody, no player", std::nullopt, "Hi", "", true},
      {"to me", me, "Hi", me.string(), true},
      {"to another player", me, "Hi", other.string(), false},
      {"to a player, I have none", std::nullopt, "Hi", other.string(), false},
      {"empty text", std::nullopt, "", "", false},
  };
  int32_t sequence = 10;
  for (const auto& c : cases) {
    client.setPlayerID(c.player);
    say(c.text, c.target, ++sequence);
    EXPECT_EQ(client.visibleMessage().has_value(), c.visible) << c.name;
  }
  client.setPlayerID(std::nullopt);
  say("Hi", "", 40);
  client.dismissMessage();
  EXPECT_FALSE(client.visibleMessage());
  say("Hi", "", 40);  // the same sequence again stays hidden
  EXPECT_FALSE(client.visibleMessage());
  say("Again", "", 41);
  EXPECT_TRUE(client.visibleMessage());
  // Bad targets and missing sequences are not messages.
  say("Bad", "not a uuid", 42);
  EXPECT_EQ(client.message->text, "Again");

  // Assignment: taken by a satellite without a player, left to the owner when it listens.
  const auto assign = OSCPacket(OSCMessage(RigProtocol::playerAssign, {me.string()}));
  client.handlePacket(assign, 1);
  EXPECT_EQ(client.playerID(), me);
  EXPECT_EQ(client.assignsReceived, 1);
  client.handlePacket(OSCPacket(OSCMessage(RigProtocol::playerAssign, {other.string()})), 1);
  EXPECT_EQ(client.playerID(), me);  // a player is kept
  EXPECT_EQ(client.assignsReceived, 1);
  client.setPlayerID(std::nullopt);
  std::optional<Uuid> told;
  client.onAssign = [&](const Uuid& u) { told = u; };
  client.handlePacket(assign, 1);
  EXPECT_EQ(told, me);
  EXPECT_FALSE(client.playerID());
}

}  // namespace tavrin

namespace tavrin {

TEST(SatelliteClient, WatchdogsWhileWelcomed) {
  SilentRig rig;
  ClientHarness h;
  h.client.connect("127.0.0.1", rig.port());
  ASSERT_TRUE(h.pumpUntil([&] { return h.client.state == State::waitingForRig(); }));
  const int64_t welcomedAt = h.clock.nowNanos();
  h.client.handlePacket(OSCPacket(OSCMessage(RigProtocol::welcome, {"Stage"})), welcomedAt);
  ASSERT_EQ(h.client.state, State::connected("Stage"));

  // Pongs keep coming but no clock: after more than 5 s the client waits for the rig again,
  // keeping its transport.
  OSCUDPClient* transport = h.client.transport();
  for (int i = 0; i < 50; ++i) {
    h.step();
    const int64_t now = h.clock.nowNanos();
    h.client.handlePacket(pong(now, now, now), now);
    rig.drain();
  }
  EXPECT_EQ(h.client.state, State::connected("Stage"));  // exactly 5 s is not yet too long
  h.step();
  EXPECT_EQ(h.client.state, State::waitingForRig());
  EXPECT_FALSE(h.client.welcomed());
  EXPECT_EQ(h.client.transport(), transport);
  EXPECT_NE(std::find(h.logs.begin(), h.logs.end(),
                      "no clock for 5 s (pongs still arriving: last 0.1 s ago)"),
            h.logs.end());

  // Welcomed again, then the pongs stop: more than 4 s later the client waits and reconnects.
  h.client.handlePacket(OSCPacket(OSCMessage(RigProtocol::welcome, {"Stage"})), h.clock.nowNanos());
  h.states.clear();
  // The last pong came 0.1 s before the welcome: 3.9 s more are still within the time-out.
  for (int i = 0; i < 39; ++i) {
    h.step();
    const int64_t now = h.clock.nowNanos();
    h.client.handlePacket(clockPacket(uint32_t(100 + i)), now);
  }
  EXPECT_EQ(h.client.reconnects, 0);
  h.step();
  EXPECT_EQ(h.client.reconnects, 1);
  // Then the fresh transport's ready report, from its own thread, whenever it comes.
  ASSERT_GE(h.states.size(), 2u);
  EXPECT_EQ(h.states[0], State::waitingForRig());
  EXPECT_EQ(h.states[1], State::connecting());
}

// A rig that is not there yet answers with "port unreachable"; the client's
// socket takes it as passing and hears the rig once it comes up on that port.
TEST(SatelliteClient, RefusedDatagramsDoNotEndTheLink) {
  uint16_t port = 0;
  {
    SilentRig probe;
    port = probe.port();
  }
  ClientHarness h;
  h.client.connect("127.0.0.1", port);
  ASSERT_TRUE(h.pumpUntil([&] { return h.client.state == State::waitingForRig(); }));
  for (int i = 0; i < 5; ++i) h.step();  // pings into a closed port
  h.main.runDue();
  EXPECT_EQ(h.client.state, State::waitingForRig());

  RigServer server("Late rig", h.main, h.clock);
  server.transport().setBindAddress("127.0.0.1");
  server.start(port, false);
  for (int i = 0; i < 15; ++i) h.step();  // the hello repeat on tick 20
  ASSERT_TRUE(h.pumpUntil([&] { return h.client.state == State::connected("Late rig"); }));
  server.stop();
}

}  // namespace tavrin

namespace tavrin {

// The rig runs 2.5 s ahead of this host; its engine plays from rig time 100 s and the rig
// re-anchors its clock every 0.1 s with the engine's own (slightly late) report. Readings at
// 60 Hz over 30 s stay within 5 ms of the engine's transport; a crossfade shows the leaving
// song until its midpoint and the new one from then on.
TEST(SatelliteClient, FollowsPlayAndCrossfadesOnTheLocalClock) {
  ManualHostClock clock;
  MainQueue main{clock};
  SatelliteClient client("Pad", main, clock);
  const int64_t offset = 2'500'000'000;
  const int64_t start = 100 * kSec;
  RigSong oldSong, newSong;
  oldSong.index = 1;
  oldSong.name = "Old";
  newSong.index = 2;
  newSong.name = "New";
  client.song = oldSong;
  // Pongs with 300 µs each way.
  for (int i = 0; i < 3; ++i) {
    const int64_t t1 = (90 + i) * kSec;
    client.handlePacket(pong(t1, t1 + 300'000 + offset, t1 + 310'000 + offset), t1 + 610'000);
  }
  ASSERT_TRUE(client.sync && client.sync->isLocked);

  auto engineSeconds = [&](int64_t rig) { return double(rig - start) / 1e9; };
  uint32_t sequence = 0;
  double worst = 0;
  int64_t nextClock = start;
  for (int64_t local = start - offset; local < start - offset + 30 * kSec; local += 16'666'667) {
    const int64_t rig = local + offset;
    while (nextClock <= rig) {
      RigClock c;
      c.isPlaying = true;
      c.generation = 1;
      c.songIndex = 1;
      c.sequence = ++sequence;
      c.anchorHostNs = nextClock - 1'000'000;  // reported 1 ms late, with its seconds
      c.anchorSeconds = engineSeconds(c.anchorHostNs);
      client.handlePacket(OSCPacket(c.oscMessage()), nextClock - offset);
      nextClock += 100'000'000;
    }
    auto p = client.position(local);
    ASSERT_TRUE(p);
    worst = std::max(worst, std::abs(p->seconds - engineSeconds(rig)));
  }
  EXPECT_LE(worst, 0.005);

  // Crossfade from entry 1 into entry 2 fired at rig 140 s over 4 s: midpoint 142 s.
  client.upcomingSong = newSong;
  RigClock c;
  c.isPlaying = true;
  c.generation = 2;
  c.songIndex = 2;
  c.sequence = ++sequence;
  c.anchorHostNs = 140 * kSec;
  c.crossfade = RigClock::Crossfade{1, 40.0, 140 * kSec, 4.0, false};
  client.handlePacket(OSCPacket(c.oscMessage()), 140 * kSec - offset);
  ASSERT_EQ(client.song->name, "New");
  ASSERT_EQ(client.previousSong->name, "Old");
  EXPECT_EQ(client.position(142 * kSec - offset - 1)->songName, "Old");
  EXPECT_EQ(client.position(142 * kSec - offset - 1)->generation, 1u);
  EXPECT_EQ(client.position(142 * kSec - offset)->songName, "New");
  EXPECT_EQ(client.position(142 * kSec - offset)->generation, 2u);
}

}  // namespace tavrin
