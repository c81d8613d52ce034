#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "TavrinCore/platform/Base64.h"
#include "TavrinCore/rig/wire/RigAuth.h"
#include "TavrinCore/rig/wire/RigProtocol.h"
#include "TavrinCore/satellite/SatelliteClient.h"
#include "satellite/SatelliteDocs.h"
#include "satellite/SatelliteHarness.h"

namespace tavrin {
namespace {

using namespace satellitetest;

// A welcomed client against a silent loopback rig whose requests the test reads.
struct Welcomed : ClientHarness {
  SilentRig rig;
  Welcomed() {
    client.connect("127.0.0.1", rig.port());
    // The transport's own reports come first, then the rig's welcome.
    pumpUntil([&] { return client.state == SatelliteClient::State::waitingForRig(); });
    client.handlePacket(OSCPacket(OSCMessage(RigProtocol::welcome, {"Rig", 1, "n0nce", false})),
                        clock.nowNanos());
  }
  // What the client sent since the last call, flushed off its queue first.
  std::vector<OSCMessage> sent() {
    if (client.transport()) client.transport()->syncOnQueue([] {});
    return rig.drain();
  }
  std::vector<OSCMessage> sentTo(const std::string& address) {
    std::vector<OSCMessage> out;
    for (auto& m : sent())
      if (m.address == address) out.push_back(m);
    return out;
  }
  void feed(const OSCMessage& m) { client.handlePacket(OSCPacket(m), clock.nowNanos()); }
  // Moves the clock without running the client's timer.
  void wait(double seconds) {
    clock.advanceNanos(static_cast<int64_t>(std::llround(seconds * 1e9)));
  }
};

std::vector<size_t> requestSizes(const std::vector<OSCMessage>& gets) {
  std::vector<size_t> out;
  for (const auto& m : gets)
    if (m.arguments.size() >= 2 && *m.arguments[0].stringValue() == "score")
      out.push_back(m.arguments.size() - 2);
  return out;
}

}  // namespace

TEST(SatelliteDocuments, SongRequestsAreHalfASecondApart) {
  Welcomed h;
  h.sent();
  int requests = 0;
  std::vector<int> at;
  for (uint32_t i = 1; i <= 18; ++i) {
    h.wait(0.1);
    RigClock c;
    c.sequence = i;
    c.songRevision = 3;
    h.feed(c.oscMessage());
    for (auto& m : h.sentTo(RigProtocol::get))
      if (*m.arguments[0].stringValue() == "song") {
        ++requests;
        at.push_back(static_cast<int>(i));
      }
  }
  // The welcome stamped no request: the first clock asks, then every sixth.
  EXPECT_EQ(at, (std::vector<int>{1, 7, 13}));
  EXPECT_EQ(requests, 3);
}

TEST(SatelliteDocuments, ClockRevisionsClearMessageAndUpcoming) {
  Welcomed h;
  h.feed(docs::wholeSong(docs::songJson(docs::songId(1), "Now", 1, {})));
  ASSERT_TRUE(h.client.song);
  // The upcoming song arrives as a blob on its lane.
  const ScoreBlob blob = ScoreBlob::fromJson(docs::songJson(docs::songId(2), "Next", 2, {}).dump());
  for (size_t i = 0; i < blob.count(); ++i)
    h.feed(blob.message(RigProtocol::upcomingSongBlobLane, i));
  ASSERT_TRUE(h.client.upcomingSong);
  EXPECT_EQ(h.client.upcomingSong->name, "Next");
  EXPECT_EQ(h.logs.back(), "upcoming song 'Next' assembled: 1 chunks, revision 0");
  h.feed(OSCMessage(RigProtocol::message, {"Hi", "", 4}));
  ASSERT_TRUE(h.client.message);

  // A clock that names the upcoming entry promotes it without waiting.
  RigClock c;
  c.sequence = 1;
  c.songIndex = 2;
  c.upcomingRevision = 0;
  c.messageSequence = 0;
  h.wait(1);
  h.feed(c.oscMessage());
  ASSERT_TRUE(h.client.song);
  EXPECT_EQ(h.client.song->name, "Next");
  ASSERT_TRUE(h.client.previousSong);
  EXPECT_EQ(h.client.previousSong->name, "Now");
  EXPECT_FALSE(h.client.upcomingSong);
  EXPECT_FALSE(h.client.message);  // sequence 0: no message
  EXPECT_NE(
      std::find(h.logs.begin(), h.logs.end(), "upcoming song 'Next' is the song now (entry 3)"),
      h.logs.end());

  // The same song under another entry makes the old one the previous song;
  // the same entry again leaves the previous song alone.
  h.feed(docs::wholeSong(docs::songJson(docs::songId(2), "Next", 2, {})));
  EXPECT_EQ(h.client.previousSong->name, "Now");
  h.feed(docs::wholeSong(docs::songJson(docs::songId(2), "Next", 5, {})));
  EXPECT_EQ(h.client.previousSong->index, 2);

  // "N" clears the song; a blob that is not a song changes nothing.
  h.feed(OSCMessage(RigProtocol::song, {OSCValue::blob("{\"id\": 3}")}));
  EXPECT_TRUE(h.client.song);
  h.feed(OSCMessage(RigProtocol::song, {OSCValue::nil()}));
  EXPECT_FALSE(h.client.song);
  EXPECT_FALSE(h.client.songProgress);
}

TEST(SatelliteDocuments, BlobAssemblyProgressAndFailures) {
  Welcomed h;
  const ScoreBlob blob = ScoreBlob::fromJson(docs::setlistJson("Friday", 2, 8000).dump());
  ASSERT_GE(blob.count(), 3u);
  for (size_t i = blob.count(); i-- > 1;) h.feed(blob.message(RigProtocol::setlistBlobLane, i));
  ASSERT_TRUE(h.client.setlistProgress);
  EXPECT_EQ(*h.client.setlistProgress,
            (BlobProgress{int64_t(blob.count()) - 1, int64_t(blob.count())}));
  // Another count under the same hash is dropped; progress stays.
  ScoreChunk odd{RigProtocol::setlistBlobLane, blob.hash,     0, int64_t(blob.count()) + 1,
                 blob.uncompressedSize,        blob.chunks[0]};
  OSCMessage oddMessage(
      RigProtocol::score,
      {RigProtocol::setlistBlobLane.string(), int32_t(odd.hash), int32_t(0), int32_t(odd.count),
       int32_t(odd.uncompressedSize), OSCValue::blob(odd.data)});
  h.feed(oddMessage);
  EXPECT_EQ(h.client.setlistProgress->received, int64_t(blob.count()) - 1);
  h.feed(blob.message(RigProtocol::setlistBlobLane, 0));
  ASSERT_TRUE(h.client.setlist);
  EXPECT_FALSE(h.client.setlistProgress);
  EXPECT_EQ(h.client.setlist->name, "Friday");
  EXPECT_EQ(h.logs.back(), "setlist 'Friday' assembled: " + std::to_string(blob.count()) +
                               " chunks, revision 9, 2 players");

  // A song blob that inflates to the wrong size is dropped and asked again.
  ScoreBlob bad = ScoreBlob::fromJson(docs::songJson(docs::songId(1), "S", 0, {}).dump());
  bad.uncompressedSize += 1;
  h.feed(bad.message(RigProtocol::songBlobLane, 0));
  EXPECT_EQ(h.logs.back(), "song blob failed to decode; asking again");
  EXPECT_FALSE(h.client.songProgress);
  EXPECT_FALSE(h.client.song);
}

TEST(SatelliteScores, RequestRoundsSplitAndBackOff) {
  Welcomed h;
  const Uuid lane = docs::laneId(1);
  const ScoreBlob blob = docs::fakeBlob(301, 77);
  h.client.wantsScores = false;
  h.feed(docs::wholeSong(
      docs::songJson(docs::songId(1), "S", 0, {docs::laneJson(lane, "Piano", "p.pdf", blob)})));
  h.client.wantsScores = true;
  h.sent();
  h.feed(blob.message(lane, 0));  // the lane is now being assembled: 300 missing
  EXPECT_EQ(h.client.scoreProgress.at(lane), (BlobProgress{1, 301}));

  struct Round {
    int64_t atMs;
    std::vector<size_t> sizes;
  };
  std::vector<Round> rounds;
  int64_t startMs = h.clock.nowNanos() / 1'000'000;
  for (int i = 0; i < 30; ++i) {
    h.step();
    auto sizes = requestSizes(h.sentTo(RigProtocol::get));
    if (!sizes.empty()) rounds.push_back({h.clock.nowNanos() / 1'000'000 - startMs, sizes});
  }
  ASSERT_GE(rounds.size(), 6u);
  // The first round: four requests of 64, 64, 64, 64; the last 44 wait.
  EXPECT_EQ(rounds[0].sizes, (std::vector<size_t>{64, 64, 64, 64}));
  // Nothing arrives: every later round is lossy, two requests, and the
  // spacing grows 80 -> 200 -> 400 -> 500 ms (first tick beyond each).
  EXPECT_EQ(rounds[1].sizes, (std::vector<size_t>{64, 64}));
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < rounds.size(); ++i) gaps.push_back(rounds[i].atMs - rounds[i - 1].atMs);
  EXPECT_EQ(std::vector<int64_t>(gaps.begin(), gaps.begin() + 5),
            (std::vector<int64_t>{100, 300, 500, 600, 600}));
  EXPECT_EQ(h.client.scoreRetryStep(), int64_t(rounds.size()) - 1);

  // 200 missing with no earlier round: 64, 64, 64 and 8.
  Welcomed g;
  const ScoreBlob b200 = docs::fakeBlob(201, 78);
  g.client.wantsScores = false;
  g.feed(docs::wholeSong(docs::songJson(docs::songId(1), "S", 0,
                                        {docs::laneJson(lane, "Piano", "p.musicxml", b200)})));
  g.client.wantsScores = true;
  g.feed(b200.message(lane, 0));
  g.sent();
  g.step();
  EXPECT_EQ(requestSizes(g.sentTo(RigProtocol::get)), (std::vector<size_t>{64, 64, 64, 8}));
}

TEST(SatelliteScores, ChunkFlowHoldsRoundsAndHalfLossIsNotLossy) {
  Welcomed h;
  const Uuid lane = docs::laneId(1);
  const ScoreBlob blob = docs::fakeBlob(101, 5);
  h.feed(docs::wholeSong(
      docs::songJson(docs::songId(1), "S", 0, {docs::laneJson(lane, "Piano", "p.pdf", blob)})));
  // The adoption forces a round: the whole blob is asked for.
  auto first = h.sentTo(RigProtocol::get);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].arguments.size(), 2u);
  // 51 of the 101 arrive (50 missing of the 101 asked: not lossy).
  h.wait(0.05);
  for (size_t i = 0; i < 51; ++i) h.feed(blob.message(lane, i));
  h.wait(0.05);
  h.client.requestScores(h.clock.nowNanos(), false);  // chunks 50 ms ago: held back
  EXPECT_TRUE(h.sentTo(RigProtocol::get).empty());
  h.wait(0.011);
  h.client.requestScores(h.clock.nowNanos(), false);
  EXPECT_EQ(requestSizes(h.sentTo(RigProtocol::get)), (std::vector<size_t>{50}));
  EXPECT_EQ(h.client.scoreRetryStep(), 0);
  // A forced round 1 ms later asks at once and never counts as lossy.
  h.wait(0.001);
  h.client.requestScores(h.clock.nowNanos(), true);
  EXPECT_EQ(requestSizes(h.sentTo(RigProtocol::get)), (std::vector<size_t>{50}));
  EXPECT_EQ(h.client.scoreRetryStep(), 0);
}

TEST(SatelliteScores, CacheEvictsInOrderOfEntry) {
  ManualHostClock clock;
  MainQueue main{clock};
  SatelliteClient client("Pad", main, clock);
  for (uint32_t hash = 1; hash <= 32; ++hash)
    client.cacheScore(hash, ScoreDocument{}, std::nullopt);
  client.cacheScore(1, ScoreDocument{}, std::nullopt);  // present: keeps its place
  client.cacheScore(33, ScoreDocument{}, std::nullopt);
  EXPECT_FALSE(client.scoreCached(1));
  EXPECT_TRUE(client.scoreCached(2));
  EXPECT_TRUE(client.scoreCached(33));
  EXPECT_EQ(client.scoreCacheOrder().size(), 32u);
  client.cacheScore(0, ScoreDocument{}, std::nullopt);  // 0 is never a blob
  EXPECT_FALSE(client.scoreCached(0));
  client.scoreCacheSize = 0;
  client.cacheScore(40, std::nullopt, SatellitePDFScore{});
  EXPECT_EQ(client.scoreCacheOrder(), (std::deque<uint32_t>{40}));
}

TEST(SatelliteScores, AssembledScoresComeBackFromTheCache) {
  Welcomed h;
  const Uuid piano = docs::laneId(1), bass = docs::laneId(2);
  const ScoreBlob score = ScoreBlob::fromJson(docs::scoreJson(3).dump());
  const ScoreBlob part = ScoreBlob::fromJson(docs::pdfJson(2, 1, 8, 3000).dump());
  const json::Value first = docs::songJson(docs::songId(1), "One", 0,
                                           {docs::laneJson(piano, "Piano", "p.musicxml", score),
                                            docs::laneJson(bass, "Bass", "b.PDF", part)});
  h.feed(docs::wholeSong(first));
  for (size_t i = 0; i < score.count(); ++i) h.feed(score.message(piano, i));
  for (size_t i = 0; i < part.count(); ++i) h.feed(part.message(bass, i));
  ASSERT_TRUE(h.client.score(piano));
  ASSERT_TRUE(h.client.pdf(bass));
  EXPECT_EQ(h.client.score(piano)->measures.size(), 3u);
  EXPECT_EQ(h.client.pdf(bass)->data.size(), 3000u);
  EXPECT_NE(
      std::find(h.logs.begin(), h.logs.end(), "score 'Piano' assembled: 1 chunks, 3 measures"),
      h.logs.end());
  EXPECT_NE(std::find(h.logs.begin(), h.logs.end(),
                      "pdf 'Bass' assembled: " + std::to_string(part.count()) +
                          " chunks, 2 pages, bars 1\u20138"),
            h.logs.end());

  // Another song without those lanes: pruned (the cache keeps them).
  h.feed(docs::wholeSong(docs::songJson(docs::songId(2), "Two", 1, {})));
  h.feed(docs::wholeSong(docs::songJson(docs::songId(3), "Three", 2, {})));
  EXPECT_TRUE(h.client.scores.empty());
  EXPECT_TRUE(h.client.pdfScores.empty());
  h.sent();
  // The first song again: restored without a request.
  h.feed(docs::wholeSong(first));
  EXPECT_TRUE(h.client.score(piano));
  EXPECT_TRUE(h.client.pdf(bass));
  EXPECT_TRUE(requestSizes(h.sentTo(RigProtocol::get)).empty());
  EXPECT_NE(std::find(h.logs.begin(), h.logs.end(),
                      "score 'Piano' from the cache (hash " + std::to_string(score.hash) + ")"),
            h.logs.end());

  // Scores off: nothing wanted, the next pruning drops every held score.
  h.client.wantsScores = false;
  h.client.pruneScores();
  EXPECT_TRUE(h.client.scores.empty());
  EXPECT_TRUE(h.client.wantedScoreLanes().empty());
}

TEST(SatelliteScores, LossyShimStillAssemblesATwoMegabytePart) {
  // The rig's side in process: requests read off the loopback socket are
  // answered straight into the client, and 30 % of requests and of chunks
  // are lost on the way.
  Welcomed h;
  const Uuid lane = docs::laneId(9);
  const ScoreBlob part = ScoreBlob::fromJson(docs::pdfJson(40, 1, 320, 2'000'000).dump());
  ASSERT_GT(part.count(), 1500u);
  h.feed(docs::wholeSong(docs::songJson(docs::songId(1), "Big", 0,
                                        {docs::laneJson(lane, "Score", "full.pdf", part)})));
  std::mt19937 random(28);
  std::bernoulli_distribution lost(0.3);
  size_t rounds = 0;
  int64_t lastRoundNs = 0;
  std::vector<int64_t> gapsMs;
  uint32_t sequence = 0;
  for (int tick = 0; tick < 3000 && !h.client.pdf(lane); ++tick) {
    // The link stays alive: pongs and clocks keep both watchdogs quiet.
    h.feed(OSCMessage(RigProtocol::pong, {int64_t(0), int64_t(0), int64_t(0)}));
    RigClock c;
    c.sequence = ++sequence;
    h.feed(c.oscMessage());
    std::vector<OSCMessage> gets;
    for (auto& g : h.sentTo(RigProtocol::get))
      if (*g.arguments[0].stringValue() == "score") gets.push_back(g);
    if (!gets.empty()) {
      ++rounds;
      EXPECT_LE(gets.size(), 4u);
      if (lastRoundNs) gapsMs.push_back((h.clock.nowNanos() - lastRoundNs) / 1'000'000);
      lastRoundNs = h.clock.nowNanos();
    }
    for (const auto& g : gets) {
      EXPECT_LE(g.arguments.size(), 2u + 64u);
      if (lost(random)) continue;
      std::vector<int64_t> indices;
      for (size_t i = 2; i < g.arguments.size(); ++i) indices.push_back(*g.arguments[i].intValue());
      if (indices.empty())
        for (size_t i = 0; i < part.count(); ++i) indices.push_back(int64_t(i));
      for (int64_t i : indices)
        if (!lost(random)) h.feed(part.message(lane, size_t(i)));
    }
    h.step();
  }
  ASSERT_TRUE(h.client.pdf(lane));
  EXPECT_EQ(h.client.pdf(lane)->data.size(), 2'000'000u);
  EXPECT_EQ(h.client.pdf(lane)->pages, 40);
  EXPECT_EQ(h.client.scoreRetryStep(), 0);  // a completed lane resets the spacing
  for (int64_t g : gapsMs) EXPECT_TRUE(g == 100 || g == 300 || g == 500 || g == 600) << g;
}

TEST(SatelliteDisplay, ScaleLeadAndSequence) {
  Welcomed h;
  const Uuid me = docs::playerId(1);
  h.client.setDisplayScale(1.5);  // no player: nothing
  EXPECT_FALSE(h.client.pendingDisplay);
  h.client.setPlayerID(me);
  struct Case {
    double in;
    double published;
    int32_t permille;
  };
  for (const Case& c :
       {Case{0.234, 0.5, 500}, Case{1.234, 1.23, 1230},
        Case{std::numeric_limits<double>::quiet_NaN(), 1.0, 1000}, Case{7, 2.0, 2000}}) {
    h.client.setDisplayScale(c.in);
    ASSERT_TRUE(h.client.ownDisplayScale);
    EXPECT_DOUBLE_EQ(*h.client.ownDisplayScale, c.published) << c.in;
    EXPECT_EQ(h.client.pendingDisplay->permille, c.permille) << c.in;
  }
  h.client.setDisplayLead(750);
  EXPECT_EQ(h.client.ownDisplayLead, 500);
  h.client.setDisplayLead(-20);
  EXPECT_EQ(h.client.ownDisplayLead, 0);
  h.client.setScoreLane(std::nullopt, docs::entryId(1));  // no lane either way: nothing
  EXPECT_FALSE(h.client.ownScoreLane);

  // The sequence wraps from the largest signed value to the smallest.
  h.client.setDisplaySequence(std::numeric_limits<int32_t>::max());
  h.client.setDisplayLead(20);
  EXPECT_EQ(h.client.pendingDisplay->sequence, std::numeric_limits<int32_t>::min());
}

TEST(SatelliteDisplay, SpacingResendAckAndReconcile) {
  Welcomed h;
  const Uuid me = docs::playerId(1);
  h.client.setPlayerID(me);
  h.sent();
  h.client.setDisplayScale(1.2);
  auto first = h.sentTo(RigProtocol::playerDisplay);
  ASSERT_EQ(first.size(), 1u);
  const int64_t firstAtNs = h.clock.nowNanos();
  h.wait(0.05);
  h.client.setDisplayScale(1.3);  // 50 ms later: waits for the 0.12 s spacing
  EXPECT_TRUE(h.sentTo(RigProtocol::playerDisplay).empty());
  std::vector<OSCMessage> second;
  int64_t secondAtNs = 0;
  for (int i = 0; i < 5 && second.empty(); ++i) {
    h.step();
    second = h.sentTo(RigProtocol::playerDisplay);
    secondAtNs = h.clock.nowNanos();
  }
  ASSERT_EQ(second.size(), 1u);
  EXPECT_GE(secondAtNs - firstAtNs, 120'000'000);
  auto update = RigDisplayUpdate::parse(second[0]);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->sequence, 2);
  EXPECT_EQ(update->permille, 1300);

  // An acknowledgement with other values leaves it pending; it goes out again
  // 2 s after its last sending.
  RigDisplayUpdate other = *update;
  other.permille = 1200;
  h.feed(other.oscMessage(RigProtocol::playerDisplayAck));
  EXPECT_TRUE(h.client.pendingDisplay);
  int resent = 0;
  for (int i = 0; i < 20; ++i) {
    h.step();
    resent += int(h.sentTo(RigProtocol::playerDisplay).size());
  }
  EXPECT_EQ(resent, 1);
  // The right acknowledgement; the setlist does not show it yet: own values
  // stay until the next setlist arrives, whatever it shows.
  h.feed(update->oscMessage(RigProtocol::playerDisplayAck));
  EXPECT_FALSE(h.client.pendingDisplay);
  EXPECT_EQ(h.client.displayUpdatesAcked, 1);
  EXPECT_TRUE(h.client.ownDisplayScale);
  h.feed(OSCMessage(RigProtocol::setlist, {OSCValue::blob(docs::setlistJson("Show", 0).dump())}));
  EXPECT_FALSE(h.client.ownDisplayScale);

  // With the rig's record already showing the value, the ack clears at once.
  json::Value withMe = docs::setlistJson("Show", 0);
  withMe["players"].push_back({{"id", me.string()},
                               {"kind", "screen"},
                               {"display", {{"scale", 1.4}}},
                               {"displayLeadMs", 0}});
  h.feed(OSCMessage(RigProtocol::setlist, {OSCValue::blob(withMe.dump())}));
  h.client.setDisplayScale(1.4);  // same as the rig, nothing pending: still an update
  ASSERT_TRUE(h.client.pendingDisplay);
  h.feed(h.client.pendingDisplay->oscMessage(RigProtocol::playerDisplayAck));
  EXPECT_FALSE(h.client.ownDisplayScale);
  // A screen's lead of 0 is its lead: setting 0 does nothing, 1 does.
  h.client.setDisplayLead(0);
  EXPECT_FALSE(h.client.pendingDisplay);
  h.client.setDisplayLead(1);
  EXPECT_TRUE(h.client.pendingDisplay);
}

TEST(SatelliteMarks, RequestsUploadsAndPlayerChange) {
  Welcomed h;
  const Uuid me = docs::playerId(1), lane = docs::laneId(4), lane2 = docs::laneId(5);
  h.client.setPlayerID(me);
  ASSERT_EQ(h.sentTo(RigProtocol::player).size(), 1u);
  const ScoreBlob blob = docs::fakeBlob(10, 3);
  h.wait(1);
  h.feed(OSCMessage(RigProtocol::marksIndex,
                    {lane.string(), int32_t(blob.hash), lane2.string(), int32_t(blob.hash + 1)}));
  // Both lanes asked for in the same pass, whole.
  auto gets = h.sentTo(RigProtocol::get);
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0].arguments.size(), 2u);
  for (size_t i = 0; i < 10; ++i)
    if (i != 3 && i != 7) h.feed(blob.message(lane, i, RigProtocol::marks));
  EXPECT_EQ(h.client.marksChunksReceived, 8);
  // A chunk of a lane not in the index is neither counted nor stored.
  h.feed(blob.message(docs::laneId(6), 0, RigProtocol::marks));
  EXPECT_EQ(h.client.marksChunksReceived, 8);
  h.wait(0.4);
  h.client.marksUpkeep(h.clock.nowNanos());  // within 0.5 s of the last pass
  EXPECT_TRUE(h.sentTo(RigProtocol::get).empty());
  h.wait(0.2);
  h.client.marksUpkeep(h.clock.nowNanos());
  gets = h.sentTo(RigProtocol::get);
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0].arguments,
            (std::vector<OSCValue>{"marks", lane.string(), int32_t(3), int32_t(7)}));

  // Uploads: only this player's marks; resent with all chunks only when more
  // than 2 s have passed; the acknowledgement of the blob ends them.
  RigMarks mine{me, lane, json::Value{{"strokes", json::Value::array({1, 2, 3})}}};
  RigMarks theirs{docs::playerId(2), lane, json::Value::object()};
  h.client.putMarks(theirs);
  EXPECT_TRUE(h.client.pendingMarks.empty());
  h.client.putMarks(mine);
  ASSERT_EQ(h.client.pendingMarks.count(lane), 1u);
  const ScoreBlob up = h.client.pendingMarks.at(lane);
  EXPECT_EQ(h.sentTo(RigProtocol::marksPut).size(), up.count());
  h.wait(2.0);
  h.client.marksUpkeep(h.clock.nowNanos());
  EXPECT_TRUE(h.sentTo(RigProtocol::marksPut).empty());
  h.wait(0.001);
  h.client.marksUpkeep(h.clock.nowNanos());
  EXPECT_EQ(h.sentTo(RigProtocol::marksPut).size(), up.count());
  h.feed(OSCMessage(RigProtocol::marksAck, {lane.string(), int32_t(up.hash)}));
  h.feed(OSCMessage(RigProtocol::marksAck, {lane.string(), int32_t(up.hash)}));
  EXPECT_TRUE(h.client.pendingMarks.empty());
  EXPECT_EQ(h.client.marksUploadsAcked, 1);

  // The same player again: nothing sent, nothing dropped.
  h.client.setPlayerID(me);
  EXPECT_TRUE(h.sentTo(RigProtocol::player).empty());
  EXPECT_FALSE(h.client.marksIndex.empty());
  h.client.setPlayerID(docs::playerId(2));
  EXPECT_TRUE(h.client.marksIndex.empty());
  EXPECT_EQ(h.sentTo(RigProtocol::player).size(), 1u);
}

TEST(SatelliteAuth, ProofFollowsTheWelcomeAndThePassphrase) {
  Welcomed h;
  h.sent();
  h.client.authenticate();  // no passphrase
  EXPECT_TRUE(h.sentTo(RigProtocol::auth).empty());
  h.client.setPassphrase("open sesame");
  auto proofs = h.sentTo(RigProtocol::auth);
  ASSERT_EQ(proofs.size(), 1u);
  EXPECT_EQ(*proofs[0].arguments[0].stringValue(), RigAuth::proof("n0nce", "open sesame"));
  h.client.setPassphrase("open sesame");  // unchanged: nothing
  EXPECT_TRUE(h.sentTo(RigProtocol::auth).empty());
  // A new welcome that asks for a proof gets one for its nonce.
  h.feed(OSCMessage(RigProtocol::welcome, {"Rig", 1, "fresh", true}));
  proofs = h.sentTo(RigProtocol::auth);
  ASSERT_EQ(proofs.size(), 1u);
  EXPECT_EQ(*proofs[0].arguments[0].stringValue(), RigAuth::proof("fresh", "open sesame"));
  EXPECT_FALSE(h.client.canControl());
  h.feed(OSCMessage(RigProtocol::authResult, {true}));
  EXPECT_TRUE(h.client.canControl());
}

TEST(SatelliteClient, GoodbyeThenHellosEveryTwoSeconds) {
  Welcomed h;
  h.sent();
  // Keep the link alive with pongs so no reconnect interferes.
  h.feed(OSCMessage(RigProtocol::bye));
  EXPECT_EQ(h.client.state.label(), "Waiting for the rig\u2026");
  std::vector<int64_t> helloTicks;
  for (int i = 0; i < 45; ++i) {
    h.step();
    h.feed(OSCMessage(RigProtocol::pong, {int64_t(0), int64_t(0), int64_t(0)}));
    if (!h.sentTo(RigProtocol::hello).empty()) helloTicks.push_back(h.client.ticks());
  }
  EXPECT_EQ(helloTicks, (std::vector<int64_t>{20, 40}));
}

TEST(SatelliteClient, ConnectToABrowsedEndpoint) {
  ClientHarness h;
  h.client.connect(RigEndpoint{"127.0.0.1", 9000});
  EXPECT_EQ(h.client.endpointDescription, "127.0.0.1:9000");
  h.client.connect(RigEndpoint{"::1", 9000}, std::string("Stage rig"));
  EXPECT_EQ(h.client.endpointDescription, "Stage rig");
  EXPECT_EQ((RigEndpoint{"::1", 9000}.text()), "[::1]:9000");
  h.client.disconnectSilently();
  EXPECT_FALSE(h.client.isRunning());
  EXPECT_FALSE(h.client.transport());
}

}  // namespace tavrin

namespace tavrin {

TEST(RigSongJson, ReadsTheRigsFormAndHoldsHostileNumbers) {
  const std::string text = R"({"id": "50460000-0000-4000-8000-000000000001", "name": "Opener",
    "tempoMap": {"tempoEvents": [{"tick": 0, "bpm": 120}],
                 "meterEvents": [{"barIndex": 0, "meter": {"numerator": 4, "denominator": 4}}],
                 "firstBarNumber": 1},
    "timecode": {"origin": "01:00:00:00", "rate": "30"}, "endSeconds": 180.0,
    "lengthSeconds": 180.0, "revision": 4294967295, "transposition": 30,
    "parts": [{"id": "9A470000-0000-4000-8000-000000000002", "name": "Chorus", "startTick": 7680, "endTick": 9000},
              {"id": "9A470000-0000-4000-8000-000000000001", "name": "Verse", "startTick": 0, "endTick": 7680}],
    "scoreLanes": [{"lane": {"id": "5C0DE000-0000-4000-8000-0000000000AA", "name": "Bass", "file": "b.PDF"},
                    "hash": 305419896, "chunkCount": 99999999999}]})";
  const json::Value value = json::parse(text);
  const RigSong song = RigSong::decode(json::Reader(value));
  EXPECT_EQ(song.name, "Opener");
  EXPECT_EQ(song.index, -1);  // absent: unknown entry
  EXPECT_EQ(song.revision, 4294967295u);
  EXPECT_EQ(song.transposition, 24);
  ASSERT_EQ(song.parts.size(), 2u);
  EXPECT_EQ(song.part(100), 0);  // parts are kept in the order of their starts
  EXPECT_EQ(song.parts[0].name, "Verse");
  ASSERT_EQ(song.scoreLanes.size(), 1u);
  EXPECT_EQ(song.scoreLanes[0].kind, RigScoreLane::Kind::pdf);
  // A hostile chunk count would size what the client asks for: held.
  EXPECT_EQ(song.scoreLanes[0].chunkCount, ScoreBlob::kMaxChunks);

  json::Value badKind = value;
  badKind["scoreLanes"][0]["kind"] = "png";
  EXPECT_THROW(RigSong::decode(json::Reader(badKind)), std::exception);
  json::Value noName = value;
  noName.erase("name");
  EXPECT_THROW(RigSong::decode(json::Reader(noName)), std::exception);
}

}  // namespace tavrin

namespace tavrin {

TEST(SatelliteScores, HostileChunkCountsCannotReserveWithoutBound) {
  ManualHostClock clock{10'000'000'000};
  MainQueue main{clock};
  SatelliteClient client("Pad", main, clock);
  std::vector<json::Value> lanes;
  std::vector<ScoreBlob> blobs;
  for (int i = 0; i < 10; ++i) {
    blobs.push_back(docs::fakeBlob(1, 100 + i));
    json::Value lane = docs::laneJson(docs::laneId(i + 1), "L", "l.pdf", blobs.back());
    lane["chunkCount"] = ScoreBlob::kMaxChunks;
    lanes.push_back(lane);
  }
  client.handlePacket(OSCPacket(docs::wholeSong(docs::songJson(docs::songId(1), "S", 0, lanes))),
                      clock.nowNanos());
  for (int i = 0; i < 10; ++i) {
    const OSCMessage m(RigProtocol::score,
                       {docs::laneId(i + 1).string(), int32_t(100 + i), int32_t(0),
                        int32_t(ScoreBlob::kMaxChunks), int32_t(10), OSCValue::blob("x")});
    client.handlePacket(OSCPacket(m), clock.nowNanos());
  }
  int64_t slots = 0;
  for (auto& [lane, p] : client.scoreProgress) slots += p.total;
  EXPECT_LE(slots, SatelliteClient::kMaxAssemblySlots);
  EXPECT_EQ(client.scoreProgress.size(), 4u);
  // A chunk that claims another count than the lane announced is not taken,
  // however small.
  const OSCMessage odd(RigProtocol::score, {docs::laneId(9).string(), int32_t(108), int32_t(0),
                                            int32_t(5), int32_t(10), OSCValue::blob("x")});
  client.handlePacket(OSCPacket(odd), clock.nowNanos());
  EXPECT_EQ(client.scoreProgress.count(docs::laneId(9)), 0u);
  // Finished or dropped assemblies make room again.
  client.wantsScores = false;
  client.pruneScores();
  EXPECT_TRUE(client.scoreProgress.empty());
}

}  // namespace tavrin
