#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "TavrinCore/engine/SyncOut.h"
#include "TavrinCore/platform/midi/LoopbackMIDI.h"
#include "TavrinCore/sync/Texts.h"
#include "transport/RendererRig.h"

namespace tavrin {
namespace {

using Bytes = std::vector<uint8_t>;
using Kind = TransportCommand::Kind;
using Delivery = LoopbackMIDISystem::Delivery;

StampedSyncEvent marker(uint64_t host, Bytes bytes, uint8_t port = 0) {
  StampedSyncEvent e;
  e.hostTime = host;
  e.event.kind = SyncEvent::Kind::marker;
  e.event.count = static_cast<int32_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), e.event.bytes.begin());
  e.event.port = port;
  return e;
}

StampedSyncEvent clockAt(uint64_t host) {
  StampedSyncEvent e;
  e.hostTime = host;
  e.event.kind = SyncEvent::Kind::clock;
  e.event.count = 1;
  e.event.bytes[0] = 0xF8;
  return e;
}

struct MIDIRig {
  ManualHostClock clock{1'000'000'000};
  LoopbackMIDISystem system{clock};
  MIDISyncOutput output{system, texts::sync::kSyncSourceName};
  SyncOut sync{&output, clock};
  MIDIEventQueue queue;

  std::vector<Delivery> deliver() {
    clock.advanceSeconds(10);
    system.deliverDue();
    auto out = system.deliveries();
    system.clearDeliveries();
    return out;
  }
  std::vector<Delivery> at(MIDIEndpointRef where, const std::vector<Delivery>& all) {
    std::vector<Delivery> out;
    for (const auto& d : all)
      if (d.endpoint == where) out.push_back(d);
    return out;
  }
};

TEST(SyncOut, TheRenderersStreamReachesTheVirtualSource) {
  MIDIRig m;
  StemStreamer streamer{test::kRate};
  auto program = streamer.addProgram(1);
  TransportRenderer renderer{test::kRate};
  renderer.attach(&streamer);
  auto fields = test::configFields(1);
  fields.sync = {true, 0.0, true, 0.0};
  fields.presentationLatencySeconds = 0.002;
  renderer.publish(std::make_shared<const TransportConfig>(fields));
  StreamSet& set = streamer.set(0);
  set.ensureRings(1, 4096);
  set.rings[0]->reset(0, std::numeric_limits<int64_t>::max(), 1);
  streamer.offer(false, 1, 0, 0, program.get(), nullptr);
  TransportCommand seek(Kind::seek);
  seek.stageID = 1;
  ASSERT_TRUE(renderer.push(seek));
  std::vector<float> l(512), r(512);
  float* outs[2] = {l.data(), r.data()};
  const uint64_t host0 = 5'000'000'000;
  renderer.render(0, host0, 64, outs, 2);
  ASSERT_TRUE(renderer.push(TransportCommand(Kind::play)));
  renderer.render(64, host0 + 1'333'333, 480, outs, 2);
  ASSERT_TRUE(m.sync.drainOnce(renderer.midiEvents()));
  const auto got = m.at(m.output.virtualSource(), m.deliver());
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(got[0].bytes, (Bytes{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0, 0, 0, 0xF7}));
  EXPECT_EQ(got[1].bytes, Bytes{0xFC});
  EXPECT_EQ(got[2].bytes, (Bytes{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0, 0, 0, 0xF7}));
  EXPECT_EQ(got[3].bytes, Bytes{0xFA});
  EXPECT_EQ(got[4].bytes, (Bytes{0xF1, 0x00}));
  EXPECT_EQ(got[5].bytes, Bytes{0xF8});
  // Stamped as the renderer does: the block's host time, the offset in the
  // block and the output latency.
  EXPECT_EQ(got[3].hostNs, static_cast<int64_t>(host0 + 1'333'333 + 2'000'000));
  const auto status = m.sync.readStatus();
  EXPECT_EQ(status.windows, 1);
  EXPECT_EQ(status.packetsSent,
            static_cast<int64_t>(got.size()) + 2);  // full frames are two packets
}

TEST(SyncOut, MarkersGoToTheirPortsOrAreCountedMissed) {
  MIDIRig m;
  m.system.addDevice("Lights", {}, {"Lights In"});
  m.system.addDevice("Video", {}, {"Video In"});
  const MIDIEndpointRef lights = m.system.endpointNamed("Lights", "Lights In");
  const MIDIEndpointRef video = m.system.endpointNamed("Video", "Video In");
  EXPECT_EQ(m.sync.slot("  lights in "), 1);
  EXPECT_EQ(m.sync.slot("LIGHTS IN"), 1);
  EXPECT_EQ(m.sync.slot("Desk"), 2);  // not there yet
  for (int i = 3; i <= 15; ++i) EXPECT_EQ(m.sync.slot("Port " + std::to_string(i)), i);
  EXPECT_EQ(m.sync.slot("Sixteenth"), SyncOut::unresolvedSlot);

  // No actions destination: a marker without a port travels with the sync stream.
  m.queue.push(clockAt(1'100'000'000));
  m.queue.push(marker(1'100'000'000, {0x90, 60, 100}));
  m.queue.push(marker(1'200'000'000, {0xB0, 1, 2}, 1));
  m.queue.push(marker(1'200'000'000, {0xB0, 3, 4}, 2));
  m.queue.push(marker(1'200'000'000, {0xB0, 5, 6}, SyncOut::unresolvedSlot));
  ASSERT_TRUE(m.sync.drainOnce(m.queue));
  auto all = m.deliver();
  EXPECT_EQ(m.at(m.output.virtualSource(), all),
            (std::vector<Delivery>{{m.output.virtualSource(), 1'100'000'000, {0xF8}},
                                   {m.output.virtualSource(), 1'100'000'000, {0x90, 60, 100}}}));
  EXPECT_EQ(m.at(lights, all), (std::vector<Delivery>{{lights, 1'200'000'000, {0xB0, 1, 2}}}));
  auto status = m.sync.readStatus();
  EXPECT_EQ(status.missedPortEvents, 2);
  EXPECT_EQ(status.ports[0], (SyncOut::PortStatus{"lights in", true, 1}));
  EXPECT_FALSE(status.ports[1].found);

  // An actions destination chosen and found takes the markers without a port.
  const int32_t videoID = MIDISystem::stableID("Video", "Video In");
  EXPECT_EQ(m.sync.selectActionsDestination(videoID, "Video In"), "Video In");
  m.queue.push(marker(1'300'000'000, {0x90, 61, 100}));
  m.sync.drainOnce(m.queue);
  all = m.deliver();
  EXPECT_TRUE(m.at(m.output.virtualSource(), all).empty());
  EXPECT_EQ(m.at(video, all).size(), 1u);
  // Chosen but gone: counted, and shown as not found.
  m.system.removeDevice(m.system.endpoint(video)->device);
  m.sync.selectActionsDestination(videoID, "Video In");
  m.queue.push(marker(1'400'000'000, {0x90, 62, 100}));
  m.sync.drainOnce(m.queue);
  status = m.sync.readStatus();
  EXPECT_FALSE(status.actionsDestinationFound);
  EXPECT_EQ(status.actionsDestinationName, "Video In");
  EXPECT_EQ(status.missedPortEvents, 3);

  // A port that appears later is resolved at the next setup change.
  m.system.addDevice("Desk", {}, {"Desk"});
  m.sync.refreshPorts();
  EXPECT_TRUE(m.sync.readStatus().ports[1].found);
}

TEST(SyncOut, DestinationsPanicAndSettings) {
  MIDIRig m;
  m.system.addDevice("Drums", {}, {"Drums In"});
  const MIDIEndpointRef drums = m.system.endpointNamed("Drums", "Drums In");
  const int32_t drumsID = MIDISystem::stableID("Drums", "Drums In");
  EXPECT_EQ(m.output.destinationEndpoint(std::string_view("  drums in")), drums);
  m.output.selectDestination(drumsID);
  EXPECT_EQ(m.output.destinationName(), "Drums In");
  m.output.sendsToVirtualSource.store(false);
  m.queue.push(clockAt(1'100'000'000));
  m.sync.drainOnce(m.queue);
  EXPECT_EQ(m.deliver(), (std::vector<Delivery>{{drums, 1'100'000'000, {0xF8}}}));

  // The actions destination is the sync destination: the panic reaches it once.
  m.sync.selectActionsDestination(drumsID, "");
  m.sync.slot("Drums In");
  m.sync.panicNow(midiPanicMessages());
  const auto panic = m.deliver();
  EXPECT_EQ(panic.size(), 48u);
  EXPECT_EQ(panic[0].bytes, (Bytes{0xB0, 64, 0}));
  EXPECT_EQ(panic[47].bytes, (Bytes{0xBF, 123, 0}));

  // Nowhere to send: passes still count.
  m.output.selectDestination(std::nullopt);
  m.queue.push(clockAt(1'200'000'000));
  m.sync.drainOnce(m.queue);
  EXPECT_TRUE(m.deliver().empty());
  EXPECT_EQ(m.sync.readStatus().windows, 2);

  // A destination that vanishes shows as not found; nothing reaches it.
  m.output.selectDestination(drumsID);
  m.system.removeDevice(m.system.endpoint(drums)->device);
  EXPECT_FALSE(m.sync.readStatus().destinationFound);
  m.queue.push(clockAt(1'300'000'000));
  m.sync.drainOnce(m.queue);
  EXPECT_TRUE(m.deliver().empty());

  int changes = 0;
  m.sync.onSettingsChanged = [&](const SyncOutSettings&) { ++changes; };
  m.sync.update({true, 0.1, false, 0.0});
  m.sync.update({true, 0.1, false, 0.0});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(m.sync.currentSettings(), (SyncOutSettings{true, 0.1, false, 0.0}));
}

TEST(SyncOut, TheSenderThreadDrainsAndStops) {
  MIDIRig m;
  TransportRenderer renderer{test::kRate};
  m.sync.stop();  // idle: returns at once
  m.sync.start(renderer);
  EXPECT_TRUE(m.sync.isRunning());
  renderer.midiEvents().push(clockAt(1'100'000'000));
  renderer.midiEvents().signal();
  // Waits for the sender's pass, not for a time.
  for (int i = 0; i < 1'000'000 && m.sync.readStatus().windows == 0; ++i) std::this_thread::yield();
  EXPECT_EQ(m.sync.readStatus().windows, 1);
  m.sync.start(renderer);  // restarts: the old thread ends first
  m.sync.stop();
  EXPECT_FALSE(m.sync.isRunning());
  EXPECT_EQ(m.deliver().size(), 1u);
}

}  // namespace
}  // namespace tavrin
