#include <gtest/gtest.h>

#include <asio.hpp>

#include "TavrinCore/rig/RigPublisher.h"
#include "TavrinCore/rig/wire/RigAuth.h"
#include "TavrinCore/rig/wire/RigProtocol.h"
#include "osc/Subprocess.h"
#include "rig/FakeEngine.h"
#include "rig/RigHarness.h"

namespace tavrin {

namespace {

// A publisher on loopback over a fake engine, with a main queue the test pumps.
struct PublisherHarness {
  ManualHostClock clock{5'000'000'000};
  MainQueue main{clock};
  test::Waiter wake;
  uint64_t posts = 0;
  std::shared_ptr<test::FakeEngine> engine = std::make_shared<test::FakeEngine>(main);
  RigPublisher publisher{engine, "Stage Left", main, clock};
  uint16_t port = 0;

  PublisherHarness() {
    main.setWakeUp([this] { wake.update([&] { ++posts; }); });
    engine->setlist = test::rigSetlist("Friday", {"Opener"});
    engine->song = test::rigSong("Opener", 200.0);
    publisher.server().transport().setBindAddress("127.0.0.1");
    publisher.server().allowRemoteControl = true;
    publisher.server().setPassphrase("backstage");
    publisher.start(0, false);
    port = *publisher.server().port();
    main.runDue();
  }
  void step() {
    main.runDue();
    uint64_t seen;
    {
      std::lock_guard lock(wake.mutex());
      seen = posts;
    }
    wake.waitStep([&] { return posts != seen; });
    main.runDue();
  }
};

}  // namespace

TEST(RigPublisher, APythonSatelliteFollowsTheRigEndToEnd) {
  PublisherHarness h;
  const Uuid player = Uuid::random();
  const Uuid lane = Uuid::random();
  h.engine->marks[player][lane] = ScoreBlob::fromJson("{}");
  h.engine->upcoming = test::rigSong("Second / Encore");
  h.engine->changed.emit();
  h.main.runDue();
  test::Subprocess sat({"/usr/bin/python3",
                        std::string(TAVRIN_TEST_SOURCE_DIR) + "/rig/fake_satellite.py",
                        std::to_string(h.port), "backstage", player.string()});
  int status = 0;
  bool done = false;
  for (int i = 0; i < 400 && !done; ++i) {
    h.step();
    sat.readStep();
    if (!h.engine->performed.empty() && !h.engine->clock.isPlaying) {
      h.engine->clock.isPlaying = true;  // the engine starts the transport
      h.publisher.refresh();
    }
    done = sat.exited(&status);
  }
  for (int i = 0; i < 20; ++i) sat.readStep();
  ASSERT_TRUE(done);
  ASSERT_EQ(status, 0) << sat.text();
  const auto out = json::parse(sat.text());
  EXPECT_TRUE(out["nonce_ok"]);
  EXPECT_TRUE(out["passphrase_required"]);
  EXPECT_TRUE(out["setlist_fnv_ok"]);
  EXPECT_TRUE(out["song_fnv_ok"]);
  EXPECT_TRUE(out["setlist_size_ok"]);
  EXPECT_EQ(out["setlist"]["name"], "Friday");
  EXPECT_EQ(out["song"]["name"], "Opener");
  EXPECT_EQ(out["song"]["revision"], 1);
  EXPECT_TRUE(out["upcoming_fnv_ok"]);
  EXPECT_EQ(out["upcoming"]["name"], "Second / Encore");
  EXPECT_EQ(out["clock_arguments"], 36);
  EXPECT_EQ(out["marks_index"],
            json::Value::array({lane.string(), int32_t(ScoreBlob::fromJson("{}").hash)}));
  EXPECT_EQ(out["order"].front(), "/tavrin/welcome");
  EXPECT_TRUE(out["auth"]);
  EXPECT_TRUE(out["playing_after"]);
  ASSERT_EQ(h.engine->performed.size(), 1u);
  EXPECT_EQ(h.engine->performed[0].kind, RemoteAction::Kind::play);
}

TEST(RigPublisher, OscsendControlsTheRigOnlyWhenAllowed) {
  PublisherHarness h;
  auto oscsend = [&](std::vector<std::string> args) {
    std::vector<std::string> argv{"oscsend", "127.0.0.1", std::to_string(h.port)};
    argv.insert(argv.end(), args.begin(), args.end());
    test::Subprocess p(argv);
    int status = 0;
    const auto before = h.publisher.server().counters();
    for (int i = 0; i < 200; ++i) {
      h.step();
      const auto& c = h.publisher.server().counters();
      if (p.exited(&status) && c.refusedActions + c.remoteActionsReceived >
                                   before.refusedActions + before.remoteActionsReceived)
        break;
    }
  };
  oscsend({"/tavrin/transport/play"});  // a stranger
  EXPECT_TRUE(h.engine->performed.empty());
  h.publisher.server().allowedControllers.insert("127.0.0.1");
  oscsend({"/tavrin/transport/play"});
  ASSERT_EQ(h.engine->performed.size(), 1u);
  EXPECT_EQ(h.engine->performed[0].kind, RemoteAction::Kind::play);
  oscsend({"/tavrin/command/app.quit", "i", "1"});
  EXPECT_EQ(h.engine->performed.size(), 1u);
  EXPECT_TRUE(h.engine->commandsRun.empty());
  EXPECT_GE(h.publisher.server().counters().refusedActions, 2);
  // A stage command runs once, through the dispatcher, never as an engine action.
  oscsend({"/tavrin/command/transport.toggle-play", "i", "1"});
  EXPECT_EQ(h.engine->commandsRun, std::vector<CommandInvocation>{{"transport.toggle-play"}});
  EXPECT_EQ(h.engine->performed.size(), 1u);
}

TEST(RigPublisher, ClocksFollowTheTimerAndChangesAtOnce) {
  PublisherHarness h;
  test::FakeSatellite sat(h.port);
  sat.send(OSCMessage(RigProtocol::hello, {"Keys", 1}));
  for (int i = 0; i < 200 && h.publisher.server().satellites().empty(); ++i) h.step();
  ASSERT_EQ(h.publisher.server().satellites().size(), 1u);
  const auto clocksBefore = h.publisher.server().counters().clocksSent;
  // Nothing changes for 3 s: one clock per second from the heartbeat.
  h.main.advance(h.clock, 3.0);
  EXPECT_EQ(h.publisher.server().counters().clocksSent - clocksBefore, 3);
  // A seek while stopped goes out at the next poll, not at the next heartbeat.
  h.engine->clock.anchorSeconds = 42.0;
  h.main.advance(h.clock, 0.1);
  EXPECT_EQ(h.publisher.server().counters().clocksSent - clocksBefore, 4);
  EXPECT_EQ(h.publisher.server().clock()->anchorSeconds, 42.0);
  // A change the engine announces republishes the documents.
  RigSong second = test::rigSong("Second");
  const ScoreLane loaded(Uuid::random(), "Bass", "Bass.pdf", {}, 0, {}, std::nullopt);
  const ScoreLane failed(Uuid::random(), "Keys", "Keys.musicxml", {}, 0, {}, std::nullopt);
  second.scoreLanes = {RigScoreLane::make(loaded, 99, 99),
                       RigScoreLane::make(failed, 0, 0, "The file is missing")};
  h.engine->scores[loaded.id] = ScoreBlob::fromJson(std::string(5000, 'x'));
  h.engine->song = second;
  h.engine->changed.emit();
  h.main.runDue();
  const auto& published = *h.publisher.server().song();
  EXPECT_EQ(published.name, "Second");
  // Each lane names the blob the rig holds for it.
  EXPECT_EQ(published.scoreLanes[0].hash, h.engine->scores[loaded.id].hash);
  EXPECT_EQ(published.scoreLanes[0].chunkCount, int64_t(h.engine->scores[loaded.id].count()));
  EXPECT_EQ(published.scoreLanes[1].hash, 0u);
  EXPECT_EQ(published.scoreLanes[1].chunkCount, 0);
  EXPECT_EQ(published.scoreLanes[1].error, "The file is missing");
  // Ten seconds of silence and the satellite is pruned.
  h.main.advance(h.clock, 10.6);
  EXPECT_TRUE(h.publisher.server().satellites().empty());
}

TEST(RigPublisher, DisplayUpdatesAreSavedAfterTheDebounce) {
  PublisherHarness h;
  h.publisher.server().setPassphrase("");  // display updates need a known satellite only
  const Uuid player = Uuid::random();
  h.engine->players[player] =
      RigDisplayUpdate{player, 1000, 0, std::nullopt, std::nullopt, std::nullopt};
  test::FakeSatellite sat(h.port);
  sat.send(OSCMessage(RigProtocol::hello, {"Keys", 1, player.string()}));
  RigDisplayUpdate u{player, 1250, 7, "dark", 120, std::nullopt};
  sat.send(u.oscMessage(RigProtocol::playerDisplay));
  for (int i = 0; i < 200 && h.publisher.server().counters().playerDisplayUpdates == 0; ++i)
    h.step();
  EXPECT_EQ(h.engine->players[player].permille, 1250);
  EXPECT_EQ(h.engine->saves, 0);
  h.main.advance(h.clock, 1.0);
  EXPECT_EQ(h.engine->saves, 1);
  EXPECT_EQ(h.engine->saved[player].leadMs, 120);
}

TEST(RigPublisher, AFailedStartIsKeptInLastError) {
  PublisherHarness h;
  RigPublisher second(h.engine, "Other", h.main, h.clock);
  second.server().transport().setBindAddress("not an address");
  second.start(0, false);
  EXPECT_FALSE(*second.isRunning);
  ASSERT_TRUE(second.lastError->has_value());
  second.server().transport().setBindAddress("127.0.0.1");
  second.start(0, false);
  EXPECT_TRUE(*second.isRunning);
  EXPECT_FALSE(second.lastError->has_value());
}

}  // namespace tavrin
