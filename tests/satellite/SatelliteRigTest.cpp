#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "TavrinCore/rig/RigPublisher.h"
#include "TavrinCore/rig/wire/RigProtocol.h"
#include "TavrinCore/satellite/SatelliteClient.h"
#include "osc/Waiter.h"
#include "rig/FakeEngine.h"
#include "rig/RigHarness.h"
#include "satellite/SatelliteDocs.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

constexpr int64_t kSec = 1'000'000'000;
using State = SatelliteClient::State;

// The rig of this machine (publisher, server and a fake engine) and a
// satellite client on one manual clock and one main queue the test pumps.
struct Show {
  ManualHostClock clock{100 * kSec};
  MainQueue main{clock};
  test::Waiter wake;
  uint64_t posts = 0;
  std::shared_ptr<test::FakeEngine> engine = std::make_shared<test::FakeEngine>(main);
  RigPublisher publisher{engine, "Stage", main, clock};
  SatelliteClient client{"This Mac (self-test)", main, clock};
  std::vector<std::string> logs;
  std::vector<State> states;

  Show() {
    main.setWakeUp([this] { wake.update([&] { ++posts; }); });
    client.onLog = [this](const std::string& l) { logs.push_back(l); };
    client.onState = [this](const State& s) { states.push_back(s); };
    publisher.server().transport().setBindAddress("127.0.0.1");
  }
  ~Show() {
    client.disconnect();
    publisher.stop();
  }
  uint16_t port() { return *publisher.server().port(); }
  // Runs what arrives; when nothing does for a moment, lets 0.1 s of show
  // time pass. Bounded by the number of such steps.
  bool runUntil(const std::function<bool()>& done, int steps = 100) {
    for (int i = 0; i < steps; ++i) {
      main.runDue();
      if (done()) return true;
      uint64_t seen;
      {
        std::lock_guard lock(wake.mutex());
        seen = posts;
      }
      if (wake.waitStep([&] { return posts != seen; })) continue;
      main.advance(clock, 0.1);
      if (client.transport()) client.transport()->syncOnQueue([] {});
    }
    main.runDue();
    return done();
  }
  // Moves show time to t while every ping is answered before time moves on,
  // as on a quiet network.
  void advanceAnswered(int64_t t) {
    const int64_t unanswered = client.pingsSent - client.pongsReceived;
    main.advance(clock, double(t - clock.nowNanos()) / 1e9);
    if (client.transport()) client.transport()->syncOnQueue([] {});
    for (int i = 0; i < 200 && client.pingsSent - client.pongsReceived > unanswered; ++i) {
      uint64_t seen;
      {
        std::lock_guard lock(wake.mutex());
        seen = posts;
      }
      main.runDue();
      if (client.pingsSent - client.pongsReceived <= unanswered) break;
      wake.waitStep([&] { return posts != seen; });
    }
    main.runDue();
  }
  bool logged(const std::string& line) const {
    return std::find(logs.begin(), logs.end(), line) != logs.end();
  }
};

}  // namespace

TEST(SatelliteSelfTest, JoinsTheRigAssemblesEveryLaneAndFollowsPlay) {
  Show show;
  const Uuid piano = docs::laneId(1), bass = docs::laneId(2);
  const ScoreBlob score = ScoreBlob::fromJson(docs::scoreJson(12).dump());
  const ScoreBlob part = ScoreBlob::fromJson(docs::pdfJson(3, 1, 24, 20'000).dump());
  ASSERT_GT(part.count(), 10u);
  show.engine->scores = {{piano, score}, {bass, part}};
  show.engine->setlist = RigSetlistInfo::decode(json::Reader(docs::setlistJson("Friday", 2)));
  show.engine->song = RigSong::decode(
      json::Reader(docs::songJson(docs::songId(1), "Opener", 0,
                                  {docs::laneJson(piano, "Piano", "piano.musicxml", score),
                                   docs::laneJson(bass, "Bass", "bass.pdf", part)})));
  show.engine->upcoming =
      RigSong::decode(json::Reader(docs::songJson(docs::songId(2), "Closer", 1, {})));
  RigClock& c = show.engine->clock;
  c.generation = 1;
  c.songIndex = 0;
  show.publisher.start(0, false);
  ASSERT_TRUE(*show.publisher.isRunning);

  const int64_t startNs = show.clock.nowNanos();
  show.client.connect("127.0.0.1", show.port());
  ASSERT_TRUE(show.runUntil([&] { return show.client.state == State::connected("Stage"); }));
  EXPECT_EQ(show.states, (std::vector<State>{State::connecting(), State::waitingForRig(),
                                             State::connected("Stage")}));
  ASSERT_TRUE(show.runUntil([&] { return show.client.sync && show.client.sync->isLocked; }));
  EXPECT_LE(show.clock.nowNanos() - startNs, 1 * kSec);
  EXPECT_LE(std::abs(show.client.sync->offsetNs), 200'000);

  ASSERT_TRUE(show.runUntil([&] {
    return show.client.setlist && show.client.song && show.client.upcomingSong &&
           show.client.score(piano) && show.client.pdf(bass);
  }));
  EXPECT_TRUE(show.logged("setlist 'Friday' assembled: 1 chunks, revision 1, 2 players"));
  EXPECT_TRUE(show.logged("song 'Opener' assembled: 1 chunks, revision 1"));
  EXPECT_TRUE(show.logged("upcoming song 'Closer' assembled: 1 chunks, revision 1"));
  EXPECT_TRUE(show.logged("score 'Piano' assembled: 1 chunks, 12 measures"));
  EXPECT_TRUE(show.logged("pdf 'Bass' assembled: " + std::to_string(part.count()) +
                          " chunks, 3 pages, bars 1\u201324"));

  // Play: the engine's clock is anchored at the start; readings at 60 Hz
  // over 30 s of show time stay with the engine's transport.
  const int64_t playNs = show.clock.nowNanos();
  c.isPlaying = true;
  c.anchorSeconds = 0;
  c.anchorHostNs = playNs;
  c.generation = 2;
  show.engine->changed.emit();
  ASSERT_TRUE(show.runUntil([&] { return show.client.clock && show.client.clock->isPlaying; }));
  double worst = 0;
  for (int frame = 0; frame < 60 * 30; ++frame) {
    const int64_t t = playNs + int64_t(frame) * kSec / 60;
    if (t > show.clock.nowNanos()) show.advanceAnswered(t);
    auto p = show.client.position(t);
    ASSERT_TRUE(p);
    const double engineSeconds = double(t - playNs) / 1e9;
    worst = std::max(worst, std::abs(p->seconds - engineSeconds));
  }
  EXPECT_LE(worst, 0.005);
  EXPECT_TRUE(show.client.isConnected());

  // Stopping the rig says goodbye.
  show.publisher.stop();
  ASSERT_TRUE(show.runUntil([&] { return show.client.state == State::waitingForRig(); }));
}

TEST(SatelliteSelfTest, MarksTravelBothWays) {
  Show show;
  test::TempDir dir;
  const Uuid me = docs::playerId(1), lane = docs::laneId(3);
  show.engine->setlist = RigSetlistInfo::decode(json::Reader(docs::setlistJson("Friday", 2)));
  show.publisher.start(0, false);
  // The rig's marks store stands in here: uploads become sidecar files.
  show.publisher.server().onMarksUpload = [&](const RigMarks& m, const RigServer::Satellite&) {
    std::ofstream(dir / (m.laneID.string() + ".marks.json")) << m.json.dump();
  };
  show.client.connect("127.0.0.1", show.port());
  ASSERT_TRUE(show.runUntil([&] { return show.client.isConnected(); }));
  show.client.setPlayerID(me);
  ASSERT_TRUE(show.runUntil([&] {
    auto& sats = show.publisher.server().satellites();
    return !sats.empty() && sats[0].playerID == me;
  }));

  RigMarks mine{me, lane, json::Value{{"marks", json::Value::array({"circle"})}}};
  show.client.putMarks(mine);
  ASSERT_TRUE(show.runUntil([&] { return show.client.marksUploadsAcked == 1; }));
  EXPECT_TRUE(show.client.pendingMarks.empty());
  std::ifstream sidecar(dir / (lane.string() + ".marks.json"));
  ASSERT_TRUE(sidecar.good());
  const json::Value written = json::parse(std::string(std::istreambuf_iterator<char>(sidecar), {}));
  EXPECT_EQ(written.at("marks"), json::Value::array({"circle"}));

  // A change on the rig: a new index, and the client downloads the lane.
  std::vector<Uuid> told;
  show.client.onMarks = [&](const Uuid& l, const RigMarks&) { told.push_back(l); };
  json::Value onRig{{"playerID", me.string()},
                    {"laneID", lane.string()},
                    {"marks", json::Value::array({"circle", "arrow"})}};
  show.engine->marks[me][lane] = ScoreBlob::fromJson(onRig.dump());
  show.engine->marksChanged.emit(std::optional<Uuid>(me));
  ASSERT_TRUE(show.runUntil([&] { return show.client.marks.count(lane) > 0; }));
  EXPECT_EQ(show.client.marks.at(lane).json.at("marks"), onRig.at("marks"));
  EXPECT_EQ(show.client.marksHashes.at(lane), show.engine->marks[me][lane].hash);
  EXPECT_EQ(told, std::vector<Uuid>{lane});
}

TEST(SatelliteSelfTest, RigRestartReconnectsEveryFourPointOneSeconds) {
  test::RigHarness rig;
  SatelliteClient client("Pad", rig.main, rig.clock);
  std::vector<std::pair<std::string, int64_t>> lines;
  client.onLog = [&](const std::string& l) { lines.emplace_back(l, rig.clock.nowNanos()); };
  client.connect("127.0.0.1", rig.port);
  ASSERT_TRUE(rig.pumpUntil([&] { return client.state == State::connected("Rig"); }));

  rig.server.stop();  // says goodbye
  ASSERT_TRUE(rig.pumpUntil([&] { return client.state == State::waitingForRig(); }));
  for (int i = 0; i < 90; ++i) {
    rig.main.advance(rig.clock, 0.1);
    if (client.transport()) client.transport()->syncOnQueue([] {});
  }
  std::vector<int64_t> at;
  for (auto& [l, t] : lines)
    if (l.starts_with("reconnect #")) at.push_back(t);
  ASSERT_GE(at.size(), 2u);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 4'100'000'000);
  EXPECT_EQ(client.reconnects, int64_t(at.size()));

  // The rig comes back on its port: a new welcome.
  RigServer again("Rig again", rig.main, rig.clock);
  again.transport().setBindAddress("127.0.0.1");
  again.start(rig.port, false);
  ASSERT_TRUE(rig.pumpUntil([&] {
    rig.main.advance(rig.clock, 0.1);
    return client.state == State::connected("Rig again");
  }));
  client.disconnect();
  again.stop();
}

}  // namespace tavrin
