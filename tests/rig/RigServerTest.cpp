#include <gtest/gtest.h>

#include "TavrinCore/osc/RigBrowser.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/rig/wire/RigAuth.h"
#include "TavrinCore/rig/wire/RigProtocol.h"
#include "rig/RigHarness.h"

namespace tavrin {

using test::FakeSatellite;
using test::RigHarness;

namespace {

// What the rig sent before it answered a ping: the ping's pong marks the end.
std::vector<OSCMessage> drain(RigHarness& h, FakeSatellite& sat) {
  h.main.runDue();
  const OSCValue marker(int64_t(424242));
  sat.send(OSCMessage(RigProtocol::ping, {marker}));
  std::vector<OSCMessage> got;
  for (int i = 0; i < 10000; ++i) {
    auto m = sat.receive();
    if (!m || (m->address == RigProtocol::pong && m->arguments.at(0) == marker)) break;
    if (m->address != RigProtocol::pong) got.push_back(*m);
  }
  h.pumpUntil([] { return true; });
  return got;
}

std::vector<std::string> addresses(const std::vector<OSCMessage>& ms) {
  std::vector<std::string> out;
  for (auto& m : ms) out.push_back(m.address);
  return out;
}

void join(RigHarness& h, FakeSatellite& sat, std::vector<OSCValue> hello = {"Keys", 1}) {
  const size_t before = h.server.satellites().size();
  sat.send(OSCMessage(RigProtocol::hello, std::move(hello)));
  ASSERT_TRUE(h.pumpUntil([&] { return h.server.satellites().size() > before; }));
}

std::string nonceOf(const std::vector<OSCMessage>& ms) {
  for (auto& m : ms)
    if (m.address == RigProtocol::welcome) return *m.arguments.at(2).stringValue();
  return {};
}

}  // namespace

TEST(RigServer, WelcomesASatelliteWithTheHeldDocuments) {
  RigHarness h;
  std::string longName(100, 'n');
  h.server.publishSetlist(test::rigSetlist("Friday/Late"));
  h.server.publishSong(test::rigSong("Opener", 210.5));
  RigClock clock;
  h.server.publishClock(clock, false);
  h.server.marksIndex = [](const Uuid&) { return std::map<Uuid, ScoreBlob>{}; };
  FakeSatellite sat(h.port);
  join(h, sat, {longName, 1, "", "TV"});
  const auto& s = h.server.satellites().at(0);
  EXPECT_EQ(s.name, std::string(64, 'n'));  // names from the network are capped
  EXPECT_EQ(s.device, SatelliteDevice::tv);
  EXPECT_FALSE(s.playerID);

  const auto got = drain(h, sat);
  EXPECT_EQ(addresses(got),
            (std::vector<std::string>{"/tavrin/welcome", "/tavrin/score", "/tavrin/score",
                                      "/tavrin/clock", "/tavrin/marks/index"}));
  const auto& welcome = got.at(0);
  EXPECT_EQ(*welcome.arguments[0].stringValue(), "Rig");
  EXPECT_EQ(welcome.arguments[1], OSCValue(1));
  EXPECT_EQ(welcome.arguments[2].stringValue()->size(), 32u);
  EXPECT_EQ(welcome.arguments[3], OSCValue(false));
  // The setlist chunk assembles into its JSON with the revision stamped in.
  auto chunk = ScoreChunk::parse(got.at(1));
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->lane, RigProtocol::setlistBlobLane);
  const auto doc = json::parse(ScoreAssembly(*chunk).data());
  EXPECT_EQ(doc["revision"], 1);
  EXPECT_EQ(ScoreAssembly(*chunk).data().find("\\/"), std::string::npos);
  EXPECT_EQ(RigClock::decode(got.at(3))->songRevision, 1u);
}

TEST(RigServer, RemoteControlIsClosedUntilTurnedOnWithAPassphraseAndProof) {
  RigHarness h;
  std::vector<RemoteAction> performed;
  h.server.onAction = [&](const RemoteAction& a, const RigServer::Satellite*) {
    performed.push_back(a);
  };
  FakeSatellite sat(h.port);
  join(h, sat);
  const std::string nonce = nonceOf(drain(h, sat));
  const OSCMessage play("/tavrin/transport/play");
  auto act = [&](const OSCMessage& m) {
    const auto refused = h.server.counters().refusedActions;
    const auto received = h.server.counters().remoteActionsReceived;
    sat.send(m);
    h.pumpUntil([&] {
      return h.server.counters().refusedActions + h.server.counters().remoteActionsReceived >
             refused + received;
    });
  };

  act(play);  // closed by default
  EXPECT_TRUE(performed.empty());
  EXPECT_EQ(h.server.counters().refusedActions, 1);
  EXPECT_FALSE(*h.server.lastRemoteAction);

  h.server.allowRemoteControl = true;
  act(play);  // on, but no passphrase set: still closed
  EXPECT_TRUE(performed.empty());

  h.server.setPassphrase("green room");
  const auto rechallenge = drain(h, sat);
  ASSERT_EQ(addresses(rechallenge), (std::vector<std::string>{"/tavrin/welcome"}));
  EXPECT_EQ(rechallenge[0].arguments[3], OSCValue(true));
  const std::string fresh = nonceOf(rechallenge);
  EXPECT_NE(fresh, nonce);
  act(play);
  EXPECT_TRUE(performed.empty());
  EXPECT_EQ(**h.server.lastRemoteAction, "Play from Keys refused (no passphrase proof)");

  // A proof for the old nonce fails; the fresh one passes.
  sat.send(OSCMessage(RigProtocol::auth, {RigAuth::proof(nonce, "green room")}));
  sat.send(OSCMessage(RigProtocol::auth, {RigAuth::proof(fresh, "green room")}));
  ASSERT_TRUE(h.pumpUntil([&] { return h.server.counters().authAccepted == 1; }));
  EXPECT_EQ(h.server.counters().authRefused, 1);
  const auto results = drain(h, sat);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].arguments[0], OSCValue(false));
  EXPECT_EQ(results[1].arguments[0], OSCValue(true));

  act(play);
  ASSERT_EQ(performed.size(), 1u);
  EXPECT_EQ(performed[0], RemoteAction::simple(RemoteAction::Kind::play));
  EXPECT_EQ(**h.server.lastRemoteAction, "Play from Keys");
  // Application commands never run from the stage.
  act(OSCMessage("/tavrin/command/app.quit", {1}));
  EXPECT_EQ(performed.size(), 1u);
  act(OSCMessage("/tavrin/command/transport.toggle-play", {1}));
  EXPECT_EQ(performed.size(), 2u);

  // An OSC controller that never joined is refused and counted, unless the
  // user allowed its host.
  FakeSatellite controller(h.port);
  const auto unknown = h.server.counters().unknownSenders;
  controller.send(play);
  ASSERT_TRUE(h.pumpUntil([&] { return h.server.counters().unknownSenders == unknown + 1; }));
  EXPECT_EQ(performed.size(), 2u);
  h.server.allowedControllers.insert("127.0.0.1");
  controller.send(play);
  ASSERT_TRUE(h.pumpUntil([&] { return performed.size() == 3; }));
}

TEST(RigServer, ProofAttemptsAreRateLimitedPerSatellite) {
  RigHarness h;
  h.server.setPassphrase("pw");
  FakeSatellite sat(h.port);
  join(h, sat);
  const std::string nonce = nonceOf(drain(h, sat));
  for (int i = 0; i < RigServer::kMaxAuthAttempts; ++i)
    sat.send(OSCMessage(RigProtocol::auth, {"wrong"}));
  sat.send(OSCMessage(RigProtocol::auth, {RigAuth::proof(nonce, "pw")}));
  ASSERT_TRUE(h.pumpUntil(
      [&] { return h.server.counters().authRefused == RigServer::kMaxAuthAttempts + 1; }));
  EXPECT_FALSE(h.server.satellites()[0].isAuthenticated);
  // After the window the right proof passes.
  h.clock.advanceNanos(RigServer::kAuthWindowNs);
  sat.send(OSCMessage(RigProtocol::auth, {RigAuth::proof(nonce, "pw")}));
  ASSERT_TRUE(h.pumpUntil([&] { return h.server.counters().authAccepted == 1; }));
}

TEST(RigServer, PingsAreAnsweredAtOnceAndSilentSatellitesPruned) {
  RigHarness h;
  // The network pane watches the satellites and the counters.
  std::vector<size_t> satelliteCounts;
  auto watchSatellites =
      h.server.subscribeSatellites([&](const std::vector<RigServer::Satellite>& list) {
        satelliteCounts.push_back(list.size());
      });
  std::vector<int64_t> pingCounts;
  auto watchCounters = h.server.subscribeCounters(
      [&](const RigServer::Counters& c) { pingCounts.push_back(c.pingsAnswered); });
  FakeSatellite sat(h.port);
  join(h, sat);
  ASSERT_FALSE(satelliteCounts.empty());
  EXPECT_EQ(satelliteCounts.front(), 1u);
  drain(h, sat);
  sat.send(OSCMessage(RigProtocol::ping, {2.5f, int64_t(5000), int64_t(-7), true}));
  auto pong = sat.receive();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->address, "/tavrin/pong");
  EXPECT_EQ(pong->arguments.at(0), OSCValue(int64_t(3)));
  ASSERT_TRUE(
      h.pumpUntil([&] { return h.server.satellites()[0].reportedRoundTripNs.has_value(); }));
  EXPECT_EQ(*h.server.satellites()[0].reportedOffsetNs, -7);
  EXPECT_TRUE(h.server.satellites()[0].isLocked);
  // A ping that does not read gets no answer: the next pong is the marker's.
  sat.send(OSCMessage(RigProtocol::ping, {"x"}));
  sat.send(OSCMessage(RigProtocol::ping, {int64_t(99)}));
  auto next = sat.receive();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->arguments.at(0), OSCValue(int64_t(99)));

  h.clock.advanceNanos(10'000'000'000);
  h.server.prune();
  EXPECT_EQ(h.server.satellites().size(), 1u);
  h.clock.advanceNanos(1);
  h.server.prune();
  EXPECT_TRUE(h.server.satellites().empty());
  EXPECT_EQ(satelliteCounts.back(), 0u);
  // Every event notifies once; a counter only ever grows by 1.
  ASSERT_FALSE(pingCounts.empty());
  EXPECT_EQ(pingCounts.back(), h.server.counters().pingsAnswered);
  for (size_t i = 1; i < pingCounts.size(); ++i) EXPECT_LE(pingCounts[i] - pingCounts[i - 1], 1);
}

TEST(RigServer, ClockGoesOutOnChangeForceAndHeartbeat) {
  RigHarness h;
  FakeSatellite sat(h.port);
  join(h, sat);
  drain(h, sat);
  RigClock c;
  c.isPlaying = true;
  h.server.publishClock(c, false);  // first: sent
  c.anchorSeconds = 0.1;
  c.anchorHostNs = 100'000'000;
  h.clock.advanceNanos(100'000'000);
  h.server.publishClock(c, false);  // only re-anchored while playing: held back
  c.crossfade = RigClock::Crossfade{0, 1, 2, 3, false};
  h.server.publishClock(c, false);  // crossfade alone: held back
  h.clock.advanceNanos(900'000'000);
  h.server.publishClock(c, false);  // heartbeat due
  c.isPlaying = false;
  h.server.publishClock(c, false);  // changed
  h.server.publishClock(c, true);   // forced
  const auto got = drain(h, sat);
  std::vector<uint32_t> sequences;
  for (auto& m : got) sequences.push_back(RigClock::decode(m)->sequence);
  EXPECT_EQ(sequences, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(h.server.counters().clocksSent, 4);
}

TEST(RigServer, MarksUploadsAreCheckedBeforeTheyAreTaken) {
  RigHarness h;
  const Uuid me = Uuid::random(), other = Uuid::random(), lane = Uuid::random();
  std::vector<RigMarks> taken;
  h.server.onMarksUpload = [&](const RigMarks& m, const RigServer::Satellite&) {
    taken.push_back(m);
  };
  FakeSatellite sat(h.port);
  join(h, sat, {"Bass", 1, me.string()});
  drain(h, sat);
  auto upload = [&](const Uuid& player) {
    const json::Value marks{
        {"playerID", player.string()}, {"laneID", lane.string()}, {"marks", json::Value::array()}};
    const ScoreBlob blob = ScoreBlob::fromJson(marks.dump());
    for (size_t i = blob.count(); i-- > 0;) sat.send(blob.message(lane, i, RigProtocol::marksPut));
    return blob.hash;
  };
  const uint32_t hash = upload(other);
  ASSERT_TRUE(h.pumpUntil([&] { return h.server.counters().marksRefused == 1; }));
  auto acks = drain(h, sat);
  ASSERT_EQ(acks.size(), 1u);  // a refused upload is acknowledged too
  EXPECT_EQ(acks[0].arguments.at(1), OSCValue(int32_t(hash)));
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(h.logs.size(), 1u);
  upload(me);
  ASSERT_TRUE(h.pumpUntil([&] { return taken.size() == 1; }));
  EXPECT_EQ(taken[0].playerID, me);
  EXPECT_EQ(h.server.counters().marksUploads, 1);
}

TEST(RigServer, StrangersGetNoDocumentsAndRequestsAreAnsweredOnce) {
  RigHarness h;
  h.server.publishScores({{RigProtocol::songBlobLane, ScoreBlob{}}});
  const Uuid lane = Uuid::random();
  h.server.publishScores({{lane, ScoreBlob::fromCompressed(std::string(4000, 'q'), 9)}});
  FakeSatellite stranger(h.port);
  stranger.send(OSCMessage(RigProtocol::get, {"score", lane.string()}));
  ASSERT_TRUE(h.pumpUntil([&] { return h.server.counters().unknownSenders == 1; }));
  EXPECT_TRUE(drain(h, stranger).empty());

  FakeSatellite sat(h.port);
  join(h, sat);
  drain(h, sat);
  // Repeated and out-of-range indices are dropped; each chunk leaves once.
  sat.send(OSCMessage(RigProtocol::get, {"score", lane.string(), 3, 1, 1, -1, 99, "x", 2.0}));
  ASSERT_TRUE(h.pumpUntil([&] { return h.server.counters().scoreChunksAnswered == 3; }));
  const auto got = drain(h, sat);
  std::vector<int64_t> indices;
  for (auto& m : got) indices.push_back(ScoreChunk::parse(m)->index);
  EXPECT_EQ(indices, (std::vector<int64_t>{3, 1, 2}));
  EXPECT_EQ(h.server.counters().scoreChunksAnswered, 3);
}

TEST(RigServer, ADocumentThatCannotBeEncodedKeepsThePreviousOne) {
  RigHarness h;
  const RigSong good = test::rigSong("Good");
  h.server.publishSong(good);
  const auto blob = h.server.songBlob();
  RigSong bad = test::rigSong("Bad");
  bad.endSeconds = std::nan("");
  h.server.publishSong(bad);
  EXPECT_EQ(h.server.songBlob(), blob);
  EXPECT_EQ(h.server.song()->name, "Good");
  ASSERT_EQ(h.logs.size(), 1u);
  RigSong badText = test::rigSong("Bad \xff text");
  h.server.publishSong(badText);
  EXPECT_EQ(h.server.song()->name, "Good");
  EXPECT_EQ(h.logs.size(), 2u);
  // The same content with another revision is no change.
  RigSong again = good;
  again.revision = 77;
  h.server.publishSong(again);
  EXPECT_EQ(h.server.song()->revision, 1u);
}

}  // namespace tavrin

namespace tavrin {

TEST(RigServer, AnAdvertisedRigIsFoundByTheBrowser) {
  InProcessServiceDirectory directory;
  RigBrowser browser(directory);
  std::vector<FoundService> found;
  std::vector<std::string> states;
  browser.onResults = [&](const std::vector<FoundService>& l) { found = l; };
  browser.onState = [&](const std::string& s) { states.push_back(s); };
  browser.start("_tavrin._udp");
  auto advertiser = directory.makeAdvertiser();
  {
    ManualHostClock clock;
    MainQueue main(clock);
    RigServer server("Front of House", main, clock);
    server.transport().setBindAddress("127.0.0.1");
    server.start(0, true, advertiser.get());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Front of House");
    server.stop();
    EXPECT_TRUE(found.empty());
  }
  browser.stop();
  EXPECT_EQ(states, (std::vector<std::string>{"browsing", "stopped"}));
}

}  // namespace tavrin

namespace tavrin {

TEST(RigServer, AssignmentsAreResentUntilTakenOrTooOld) {
  RigHarness h;
  FakeSatellite sat(h.port);
  join(h, sat);
  drain(h, sat);
  const Uuid player = Uuid::random();
  EXPECT_FALSE(h.server.assign(player, "10.0.0.1:9"));
  ASSERT_TRUE(h.server.assign(player, sat.key()));
  auto pingAt = [&](int64_t afterNs) {
    h.clock.advanceNanos(afterNs);
    const auto pings = h.server.counters().pingsAnswered;
    sat.send(OSCMessage(RigProtocol::ping, {int64_t(1)}));
    EXPECT_TRUE(h.pumpUntil([&] { return h.server.counters().pingsAnswered == pings + 1; }));
  };
  pingAt(3'000'000'000);  // 3 s: sent again
  pingAt(7'000'000'000);  // exactly 10 s: still sent again
  pingAt(500'000'000);    // 10.5 s: given up
  pingAt(1'000'000'000);
  EXPECT_EQ(h.server.counters().assignsSent, 3);
  std::vector<std::string> got = addresses(drain(h, sat));
  EXPECT_EQ(std::count(got.begin(), got.end(), "/tavrin/player/assign"), 3);
  // A satellite that shows a player is not assigned another.
  FakeSatellite other(h.port);
  join(h, other, {"Bass", 1, Uuid::random().string()});
  EXPECT_FALSE(h.server.assign(player, other.key()));
}

TEST(RigServer, DisplayUpdatesMoveForwardInWrappingSequence) {
  RigHarness h;
  const Uuid me = Uuid::random();
  std::vector<int32_t> accepted;
  h.server.onPlayerDisplay = [&](const RigDisplayUpdate& u, const RigServer::Satellite&) {
    accepted.push_back(u.sequence);
  };
  FakeSatellite sat(h.port);
  join(h, sat, {"Keys", 1, me.string()});
  drain(h, sat);
  struct Case {
    const char* name;
    std::vector<int32_t> sent;
    std::vector<int32_t> taken;
  };
  const Case cases[] = {
      {"older dropped, equal taken", {7, 5, 7, 8}, {7, 7, 8}},
      {"wraps at the top", {2147483647, -2147483647 - 1}, {2147483647, -2147483647 - 1}},
      {"-1 then 0", {-1, 0}, {-1, 0}},
      {"far behind", {100, -100}, {100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh hello keeps the sequence, so each case starts from its own first.
    accepted.clear();
    const auto before = h.server.counters().playerDisplayUpdates;
    for (int32_t s : c.sent) {
      if (&s == &c.sent.front()) {
        // Start this case's history: reset through a new satellite record.
        sat.send(OSCMessage(RigProtocol::bye));
        join(h, sat, {"Keys", 1, me.string()});
        drain(h, sat);
      }
      sat.send(RigDisplayUpdate{me, 1000, s, std::nullopt, std::nullopt, std::nullopt}.oscMessage(
          RigProtocol::playerDisplay));
    }
    const auto expected = int64_t(c.taken.size());
    h.pumpUntil([&] { return h.server.counters().playerDisplayUpdates - before == expected; });
    drain(h, sat);
    EXPECT_EQ(accepted, c.taken);
  }
  // Another player's display is refused and not acknowledged.
  const auto refused = h.server.counters().playerDisplayRefused;
  sat.send(RigDisplayUpdate{Uuid::random(), 1000, 1, std::nullopt, std::nullopt, std::nullopt}
               .oscMessage(RigProtocol::playerDisplay));
  ASSERT_TRUE(h.pumpUntil([&] { return h.server.counters().playerDisplayRefused == refused + 1; }));
  EXPECT_TRUE(drain(h, sat).empty());
}

TEST(RigServer, ASecondHelloKeepsThePlaceAndWithdrawsTheProof) {
  RigHarness h;
  h.server.setPassphrase("pw");
  FakeSatellite a(h.port), b(h.port);
  join(h, a);
  join(h, b, {"Bass", 1});
  const std::string nonce = nonceOf(drain(h, a));
  a.send(OSCMessage(RigProtocol::auth, {RigAuth::proof(nonce, "pw")}));
  ASSERT_TRUE(h.pumpUntil([&] { return h.server.satellites()[0].isAuthenticated; }));
  const int64_t joined = h.server.satellites()[0].connectedAtNs;
  h.clock.advanceNanos(1'000'000'000);
  a.send(OSCMessage(RigProtocol::hello, {"Keys again", 1}));
  ASSERT_TRUE(h.pumpUntil([&] { return h.server.satellites()[0].name == "Keys again"; }));
  EXPECT_EQ(h.server.satellites().size(), 2u);
  EXPECT_FALSE(h.server.satellites()[0].isAuthenticated);
  EXPECT_EQ(h.server.satellites()[0].connectedAtNs, joined);
  EXPECT_NE(h.server.satellites()[0].nonce, nonce);
  // Goodbye forgets the satellite; the other keeps its place.
  a.send(OSCMessage(RigProtocol::bye));
  ASSERT_TRUE(h.pumpUntil([&] { return h.server.satellites().size() == 1; }));
  EXPECT_EQ(h.server.satellites()[0].name, "Bass");
  // stop() says goodbye to every satellite.
  h.server.stop();
  EXPECT_EQ(addresses(b.receiveUntil(RigProtocol::bye)).back(), "/tavrin/bye");
  EXPECT_TRUE(h.server.satellites().empty());
}

}  // namespace tavrin
