#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TavrinCore/platform/midi/LoopbackMIDI.h"
#include "support/RealtimeGuard.h"

namespace tavrin {

namespace {

using Bytes = std::vector<uint8_t>;

MIDIPacket packetOf(const Bytes& bytes, int64_t hostNs) {
  MIDIPacket out[1];
  EXPECT_EQ(midiWords::packetsFromMessage(bytes, hostNs, out), 1u);
  return out[0];
}

struct Heard {
  MIDIPortRef port;
  MIDIEndpointRef source;
  int32_t sourceID;
  std::vector<MIDIPacket> packets;
};

}  // namespace

TEST(LoopbackMIDI, ListsEndpointsWithStableIDsAndOwnClientsByIdentity) {
  ManualHostClock clock;
  LoopbackMIDISystem system(clock);
  auto client = system.createClient("Pellion", nullptr);
  const MIDIEndpointRef own = client->createVirtualSource("Pellion Sync");
  client->createOutputPort("Pellion Out");
  // Another program that names itself as we do.
  system.addDevice("Pellion", {"Pellion Sync"}, {});
  const int pad = system.addDevice("Foot Pad", {"Foot Pad MIDI 1"}, {"Foot Pad MIDI 1"});

  const auto all = system.endpoints();
  ASSERT_EQ(all.size(), 3u);  // output ports are not endpoints
  EXPECT_EQ(all[0].name, "Pellion Sync");
  EXPECT_FALSE(all[0].own);
  EXPECT_EQ(all[1].name, "Foot Pad MIDI 1");
  EXPECT_TRUE(all[1].isSource && all[1].isDestination);
  EXPECT_EQ(all[1].device, pad);
  EXPECT_EQ(all[2].ref, own);
  EXPECT_TRUE(all[2].own);
  EXPECT_TRUE(all[2].isSource);
  EXPECT_FALSE(all[2].isDestination);
  // Names decide the id, so the copy has ours; only `own` tells them apart.
  EXPECT_EQ(all[0].uniqueID, all[2].uniqueID);
  EXPECT_EQ(all[2].uniqueID, MIDISystem::stableID("Pellion", "Pellion Sync"));
  EXPECT_NE(all[1].uniqueID, all[2].uniqueID);
  EXPECT_EQ(system.sources().size(), 3u);
  EXPECT_EQ(system.destinations().size(), 1u);
  EXPECT_EQ(system.endpointName(all[1].ref), "Foot Pad MIDI 1");
  EXPECT_EQ(system.endpointName(0x12345), "MIDI 74565");
  EXPECT_EQ(system.endpointWithID(all[1].uniqueID)->ref, all[1].ref);
  EXPECT_FALSE(system.endpointWithID(0));
}

TEST(LoopbackMIDI, TimedSendsLeaveAtTheirStampsInTimeOrderWithoutAllocating) {
  ManualHostClock clock(1'000'000'000);
  LoopbackMIDISystem system(clock);
  auto client = system.createClient("Pellion", nullptr);
  const MIDIPortRef out = client->createOutputPort("Pellion Out");
  system.addDevice("Synth", {}, {"Synth In"});
  const MIDIEndpointRef synth = system.endpointNamed("Synth", "Synth In");
  ASSERT_NE(synth, 0u);

  const std::vector<MIDIPacket> packets = {
      packetOf({0xB0, 0x07, 0x64}, 1'005'000'000),
      packetOf({0xF8}, 1'001'000'000),
      packetOf({0x90, 0x3C, 0x40}, 0),
  };
  MIDIPacket frame[2];
  ASSERT_EQ(midiWords::packetsFromMessage(Bytes{0xF0, 0x7F, 0x7F, 0x01, 0x01, 1, 2, 3, 4, 0xF7},
                                          1'002'000'000, frame),
            2u);
  const bool sent = test::inRealtime(
      [&] { return client->send(out, synth, packets) && client->send(out, synth, frame); });
  EXPECT_TRUE(sent);

  EXPECT_EQ(system.deliverDue(), 1u);
  clock.setNanos(1'002'000'000);
  EXPECT_EQ(system.deliverDue(), 2u);
  clock.setNanos(1'010'000'000);
  EXPECT_EQ(system.deliverDue(), 1u);
  using D = LoopbackMIDISystem::Delivery;
  const std::vector<D> expected = {
      {synth, 1'000'000'000, {0x90, 0x3C, 0x40}},
      {synth, 1'001'000'000, {0xF8}},
      {synth, 1'002'000'000, {0xF0, 0x7F, 0x7F, 0x01, 0x01, 1, 2, 3, 4, 0xF7}},
      {synth, 1'005'000'000, {0xB0, 0x07, 0x64}},
  };
  EXPECT_EQ(system.deliveries(), expected);
}

TEST(LoopbackMIDI, VirtualSourceReachesConnectedInputsWithItsIdentity) {
  ManualHostClock clock(500);
  LoopbackMIDISystem system(clock);
  auto sync = system.createClient("Pellion", nullptr);
  const MIDIEndpointRef source = sync->createVirtualSource("Pellion Sync");
  auto listener = system.createClient("Listener", nullptr);
  std::vector<Heard> heard;
  const MIDIPortRef in = listener->createInputPort("In", [&](const MIDIEventList& list) {
    heard.push_back(
        {list.port, list.source, list.sourceID, {list.packets.begin(), list.packets.end()}});
  });
  const auto cc = packetOf({0xB0, 0x40, 0x7F}, 0);

  // Nobody connected: recorded as sent from the source, heard by nobody.
  ASSERT_TRUE(sync->sendFromSource(source, {&cc, 1}));
  system.deliverDue();
  EXPECT_TRUE(heard.empty());
  ASSERT_EQ(system.deliveries().size(), 1u);
  EXPECT_EQ(system.deliveries()[0].endpoint, source);

  ASSERT_TRUE(listener->connectSource(in, source));
  ASSERT_TRUE(sync->sendFromSource(source, {&cc, 1}));
  system.deliverDue();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].port, in);
  EXPECT_EQ(heard[0].source, source);
  EXPECT_EQ(heard[0].sourceID, MIDISystem::stableID("Pellion", "Pellion Sync"));
  ASSERT_EQ(heard[0].packets.size(), 1u);
  EXPECT_EQ(heard[0].packets[0].words[0], 0x20B0407Fu);
  EXPECT_EQ(heard[0].packets[0].hostNs, 500);

  // A port of another client is not ours to send from or to listen with.
  EXPECT_FALSE(listener->sendFromSource(source, {&cc, 1}));
  EXPECT_FALSE(sync->connectSource(in, source));
}

TEST(LoopbackMIDI, InputPortsHearOnlyConnectedSourcesAndFollowDevices) {
  ManualHostClock clock;
  LoopbackMIDISystem system(clock);
  int setupChanges = 0;
  auto client = system.createClient("Pellion Control In", [&] { ++setupChanges; });
  std::vector<Heard> heard;
  const MIDIPortRef in = client->createInputPort("Pellion Control", [&](const MIDIEventList& list) {
    heard.push_back(
        {list.port, list.source, list.sourceID, {list.packets.begin(), list.packets.end()}});
  });
  const int pad = system.addDevice("Foot Pad", {"Foot Pad MIDI 1"}, {});
  system.addDevice("Keys", {"Keys MIDI 1"}, {});
  EXPECT_EQ(setupChanges, 2);
  const MIDIEndpointRef padSource = system.endpointNamed("Foot Pad", "Foot Pad MIDI 1");
  const MIDIEndpointRef keys = system.endpointNamed("Keys", "Keys MIDI 1");

  ASSERT_TRUE(client->connectSource(in, padSource));
  system.play(keys, {0x90, 0x3C, 0x40});
  EXPECT_TRUE(heard.empty());
  system.play(padSource, {0xB0, 0x40, 0x7F, 0xF8, 0x90, 0x3C, 0x00}, 1234);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].sourceID, MIDISystem::stableID("Foot Pad", "Foot Pad MIDI 1"));
  ASSERT_EQ(heard[0].packets.size(), 3u);
  EXPECT_EQ(heard[0].packets[1].words[0], 0x10F80000u);
  EXPECT_EQ(heard[0].packets[2].hostNs, 1234);

  system.setRefusing(keys, true);
  EXPECT_FALSE(client->connectSource(in, keys));

  client->disconnectSource(in, padSource);
  system.play(padSource, {0xB0, 0x40, 0x00});
  EXPECT_EQ(heard.size(), 1u);

  ASSERT_TRUE(client->connectSource(in, padSource));
  system.removeDevice(pad);
  EXPECT_EQ(setupChanges, 3);
  EXPECT_FALSE(client->connectSource(in, padSource));
  system.announceSetupChange();
  EXPECT_EQ(setupChanges, 4);
}

TEST(LoopbackMIDI, VirtualDestinationReceivesAndClosedClientsHearNothing) {
  ManualHostClock clock;
  LoopbackMIDISystem system(clock);
  auto receiver = system.createClient("Receiver", nullptr);
  int heard = 0;
  const MIDIEndpointRef destination =
      receiver->createVirtualDestination("Receiver In", [&](const MIDIEventList&) { ++heard; });
  auto sender = system.createClient("Sender", nullptr);
  const MIDIPortRef out = sender->createOutputPort("Out");
  const auto note = packetOf({0x90, 0x3C, 0x40}, 0);
  ASSERT_TRUE(sender->send(out, destination, {&note, 1}));
  system.deliverDue();
  EXPECT_EQ(heard, 1);

  ASSERT_TRUE(sender->send(out, destination, {&note, 1}));
  receiver.reset();
  system.deliverDue();
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(system.destinations().empty());
}

TEST(LoopbackMIDI, FullQueueDropsAndCounts) {
  ManualHostClock clock;
  LoopbackMIDISystem system(clock);
  auto client = system.createClient("Pellion", nullptr);
  const MIDIEndpointRef source = client->createVirtualSource("Pellion Sync");
  std::vector<MIDIPacket> many(LoopbackMIDISystem::kQueueCapacity + 3, packetOf({0xF8}, 0));
  EXPECT_FALSE(client->sendFromSource(source, many));
  EXPECT_EQ(system.droppedSends(), 3);
  EXPECT_EQ(system.deliverDue(), LoopbackMIDISystem::kQueueCapacity);
  // Room again once delivered.
  EXPECT_TRUE(client->sendFromSource(source, {many.data(), 1}));
}

}  // namespace tavrin

namespace tavrin {

// Two threads send (the MIDI sender and a panic from the main thread) while a
// third delivers: every message arrives once, each sender's in its order.
TEST(LoopbackMIDI, ConcurrentSendersLoseNothing) {
  ManualHostClock clock(1);
  LoopbackMIDISystem system(clock);
  auto client = system.createClient("Pellion", nullptr);
  const MIDIPortRef out = client->createOutputPort("Pellion Out");
  system.addDevice("A", {}, {"A In"});
  system.addDevice("B", {}, {"B In"});
  const MIDIEndpointRef a = system.endpointNamed("A", "A In");
  const MIDIEndpointRef b = system.endpointNamed("B", "B In");
  constexpr int kEach = 5000;
  std::atomic<int> running{2};
  auto sender = [&](MIDIEndpointRef to) {
    for (int i = 0; i < kEach; ++i) {
      MIDIPacket p{0,
                   1,
                   {midiWords::word(0xB0, static_cast<uint8_t>(i % 128),
                                    static_cast<uint8_t>(i / 128 % 128), 3),
                    0}};
      while (!client->send(out, to, {&p, 1})) {
      }
    }
    --running;
  };
  std::thread first(sender, a);
  std::thread second(sender, b);
  while (running.load() > 0) system.deliverDue();
  first.join();
  second.join();
  system.deliverDue();
  const auto all = system.deliveries();
  ASSERT_EQ(all.size(), 2u * kEach);
  int nextA = 0, nextB = 0;
  for (const auto& d : all) {
    int& next = d.endpoint == a ? nextA : nextB;
    EXPECT_EQ(d.bytes, (std::vector<uint8_t>{0xB0, static_cast<uint8_t>(next % 128),
                                             static_cast<uint8_t>(next / 128 % 128)}));
    ++next;
  }
  EXPECT_EQ(system.droppedSends(), 0);
}

}  // namespace tavrin
