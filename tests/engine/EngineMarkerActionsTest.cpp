#include <gtest/gtest.h>

#include "TavrinCore/osc/OSCUDPServer.h"
#include "TavrinCore/rig/MarkerOSCSender.h"
#include "engine/ShowRig.h"
#include "osc/Waiter.h"

namespace tavrin {
namespace {

using test::kBarFrames;
using test::kBarTicks;

ActionMarker markerAt(int64_t tick, MarkerAction::Osc osc) {
  ActionMarker marker;
  marker.id = Uuid::random();
  marker.tick = tick;
  marker.action.value = std::move(osc);
  return marker;
}

// An OSC marker inside a cycle reaches a listener on this machine once per
// pass; a display marker is counted and logged; MIDI markers are the
// renderer's and pass by here.
TEST(EngineMarkerActions, OscMarkerReachesAListenerOncePerPass) {
  struct Got {
    std::vector<OSCMessage> messages;
  };
  test::Waiter waiter;
  Got got;
  OSCUDPServer server;
  server.setBindAddress("127.0.0.1");
  server.setOnPacket([&](const OSCPacket& p, const OSCPeer&, int64_t) {
    waiter.update([&] {
      for (const auto& m : p.messages()) got.messages.push_back(m);
    });
  });
  server.start(0);
  const uint16_t port = server.state().port;
  ASSERT_NE(port, 0);

  test::ShowRig rig(1, 4);
  Song song = Song::make(Uuid::random(), "Cues");
  song.markers.push_back(markerAt(kBarTicks, {"127.0.0.1", port, "/cue", "7 go"}));
  ActionMarker display;
  display.id = Uuid::random();
  display.tick = kBarTicks + 1;
  display.action.value = MarkerAction::Display{"", DisplayKind::chart};
  song.markers.push_back(display);
  ActionMarker midi;
  midi.id = Uuid::random();
  midi.tick = kBarTicks + 2;
  midi.action.value = MarkerAction::Midi{};
  song.markers.push_back(midi);
  rig.install(song);
  rig.engine->loops().setCycleRange(std::pair<int64_t, int64_t>{0, 2 * kBarTicks});
  rig.engine->loops().setCycleEnabled(true);
  EXPECT_TRUE(rig.logHas("Armed: cycle back at 00:04.000"));
  rig.engine->transport().play(false);
  rig.render(2 * kBarFrames + kBarFrames + kBarFrames / 2, {1500});
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
  EXPECT_EQ(rig.engine->state().cycleLoops, 1);
  EXPECT_EQ(rig.engine->state().markersFired, 4);  // two passes of two markers
  EXPECT_TRUE(rig.logHas("Marker: OSC /cue 7 go → 127.0.0.1:" + std::to_string(port)));
  EXPECT_TRUE(rig.logHas("Display: everyone → Chords chart"));
  ASSERT_TRUE(waiter.waitFor([&] { return got.messages.size() >= 2; }));
  std::lock_guard lock(waiter.mutex());
  ASSERT_EQ(got.messages.size(), 2u);
  EXPECT_EQ(got.messages[0].address, "/cue");
}

// A seek starts the window at its landing: markers in between do not fire.
TEST(EngineMarkerActions, SeekSkipsTheMarkersInBetween) {
  test::ShowRig rig(1, 8);
  Song song = Song::make(Uuid::random(), "Cues");
  ActionMarker display;
  display.id = Uuid::random();
  display.tick = 2 * kBarTicks;
  display.action.value = MarkerAction::Display{"Keys", std::nullopt};
  song.markers.push_back(display);
  rig.install(song);
  rig.engine->transport().play(false);
  rig.render(kBarFrames / 2, {1024});
  rig.engine->transport().seek(5, 1);
  rig.render(kBarFrames, {1024});
  EXPECT_EQ(rig.engine->state().markersFired, 0);
  rig.engine->transport().seek(3, 1);
  rig.render(kBarFrames / 4, {1024});
  EXPECT_EQ(rig.engine->state().markersFired, 1);
  EXPECT_TRUE(rig.logHas("Display: Keys → as usual"));
  rig.engine->transport().stop();
  rig.render(2048, {1024});
  EXPECT_EQ(rig.engine->loops().polledFrame(), -1);
}

// Destinations beyond the cap push out the least recently used client;
// unusable hosts and port 0 send nothing and make no client.
TEST(EngineMarkerActions, OscClientsAreCapped) {
  MarkerOSCSender sender;
  EXPECT_FALSE(sender.send({"127.0.0.1", 0, "/x", ""}));
  EXPECT_FALSE(sender.send({"bad\nhost", 9000, "/x", ""}));
  EXPECT_FALSE(sender.send({std::string(300, 'a'), 9000, "/x", ""}));
  EXPECT_EQ(sender.clientCount(), 0u);
  for (int64_t port = 40001; port < 40001 + 40; ++port)
    EXPECT_TRUE(sender.send({"127.0.0.1", port, "/x", ""}));
  EXPECT_EQ(sender.clientCount(), MarkerOSCSender::maxClients);
}

}  // namespace
}  // namespace tavrin
