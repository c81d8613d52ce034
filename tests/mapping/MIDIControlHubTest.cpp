#include "TavrinCore/mapping/MIDIControlHub.h"

#include <gtest/gtest.h>

#include "TavrinCore/platform/midi/LoopbackMIDI.h"
#include "TavrinCore/platform/midi/MIDIWords.h"

namespace tavrin {

namespace {

using M = MIDITrigger::Message;

struct Rig {
  ManualHostClock clock{1'000'000'000};
  MainQueue queue{clock};
  LoopbackMIDISystem system{clock};
  // The engine's sync output: its client, virtual source and output port.
  std::unique_ptr<MIDIClient> sync = system.createClient("Pellion", nullptr);
  MIDIEndpointRef syncSource = sync->createVirtualSource("Pellion Sync");
  MIDIPortRef syncOut = sync->createOutputPort("Pellion Out");
  MIDISentLog sentLog;
  int padDevice = system.addDevice("Foot Pad", {"Foot Pad MIDI 1"}, {});
  int synthDevice = system.addDevice("Synth", {"Synth Port"}, {"Synth Port"});
  MIDIEndpointRef pad = system.endpointNamed("Foot Pad", "Foot Pad MIDI 1");
  MIDIEndpointRef synth = system.endpointNamed("Synth", "Synth Port");

  CommandDispatcher dispatcher{CommandTable::all()};
  CommandState state;
  std::vector<std::string> ran;
  std::unique_ptr<MIDIMappingRouter> router;
  std::optional<std::string> storedPrefs;
  std::vector<std::string> log;
  std::unique_ptr<MIDIControlHub> hub;

  explicit Rig(bool mapped = true, MIDISystem* midi = nullptr) {
    state.hasSong = true;
    dispatcher.state = [this] { return std::make_shared<const CommandState>(state); };
    dispatcher.bind("transport.toggle-play", [this](const auto&) { ran.push_back("toggle"); });
    MappingLayer mac;
    if (mapped) mac.assign(MIDITrigger(M::controlChange(64), 1), "transport.toggle-play");
    router = std::make_unique<MIDIMappingRouter>(MappingResolution(CommandTable::all(), mac, {}),
                                                 dispatcher, queue, clock);
    MIDIControlHub::Wiring wiring;
    wiring.echoLog = [this] { return &sentLog; };
    wiring.outputs = [this] {
      return std::vector<std::pair<MIDIEndpointRef, std::string>>{{synth, "Sends"}};
    };
    wiring.ownSources = [] {
      return std::set<int32_t>{MIDISystem::stableID("Pellion", "Pellion Sync")};
    };
    wiring.readPrefs = [this] { return storedPrefs; };
    wiring.writePrefs = [this](const std::string& data) { storedPrefs = data; };
    wiring.log = [this](const std::string& line) { log.push_back(line); };
    hub = std::make_unique<MIDIControlHub>(midi ? *midi : system, queue, *router, wiring);
  }
  void play(MIDIEndpointRef source, std::vector<uint8_t> bytes) {
    system.play(source, bytes);
    queue.runDue();
  }
  // What the sync output does with a marker's controller: send and note it.
  void syncSends(std::vector<uint8_t> bytes) {
    MIDIPacket packet[1];
    midiWords::packetsFromMessage(bytes, clock.nowNanos(), packet);
    sync->send(syncOut, synth, packet);
    sentLog.note(packet[0].words[0], packet[0].hostNs);
    system.deliverDue();
  }
};

class FailingMIDI final : public MIDISystem {
 public:
  std::unique_ptr<MIDIClient> createClient(const std::string&, SetupChanged) override {
    throw MIDIError(-2, "MIDIClientCreate");
  }
  std::vector<MIDIEndpointInfo> endpoints() const override { return {}; }
  const HostClock& clock() const override { return clock_; }

 private:
  ManualHostClock clock_;
};

}  // namespace

TEST(MIDIControlHub, PedalRunsTheMappedCommandOncePerPress) {
  Rig rig;
  rig.hub->setListening(true);
  ASSERT_EQ(rig.log,
            (std::vector<std::string>{"MIDI control: listening to 1 source (Foot Pad MIDI 1)"}));
  struct Step {
    std::vector<uint8_t> bytes;
    size_t ranAfter;
  };
  const Step steps[] = {
      {{0xB0, 0x40, 0x7F}, 1},  // pressed: runs
      {{0xB0, 0x40, 0x7F}, 1},  // a second 127: nothing
      {{0xB0, 0x40, 0x00}, 1},  // released
      {{0xB0, 0x40, 0x7F}, 2},  // pressed again: runs again
  };
  for (const auto& s : steps) {
    rig.play(rig.pad, s.bytes);
    EXPECT_EQ(rig.ran.size(), s.ranAfter);
  }
  // Our own sync source is never listened to.
  const auto plan = rig.hub->currentSources();
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[2].source.name, "Pellion Sync");
  EXPECT_EQ(plan[2].why(), "the app's own");
  EXPECT_EQ(rig.hub->sources.value().size(), 1u);
}

TEST(MIDIControlHub, EchoOfWhatTheSyncOutputSentIsDroppedAndCounted) {
  Rig rig;
  rig.hub->setListening(true);
  EXPECT_EQ(rig.hub->currentSources()[1].why(), "shares a device with Sends");
  rig.hub->setSource({MIDISystem::stableID("Synth", "Synth Port"), "Synth Port"}, true);
  EXPECT_EQ(rig.log.back(), "MIDI control: listening to 2 sources (Foot Pad MIDI 1, Synth Port)");
  ASSERT_TRUE(rig.storedPrefs);
  EXPECT_EQ(MacMIDIPrefs::fromData(rig.storedPrefs).controlFrom.size(), 1u);

  rig.syncSends({0xB0, 0x40, 0x7F});
  rig.clock.advanceNanos(3'000'000);
  rig.play(rig.synth, {0xB0, 0x40, 0x7F});  // the synth's port plays our send back
  EXPECT_TRUE(rig.ran.empty());
  EXPECT_EQ(rig.hub->input()->echoesDropped(), 1);
  // The player's own press on the same port still counts.
  rig.play(rig.synth, {0xB0, 0x40, 0x00});
  rig.play(rig.synth, {0xB0, 0x40, 0x7F});
  EXPECT_EQ(rig.ran.size(), 1u);
}

TEST(MIDIControlHub, StopsASecondAfterNothingNeedsIt) {
  {
    Rig rig;  // a MIDI binding keeps it running
    rig.hub->setListening(true);
    rig.hub->setListening(false);
    rig.queue.advance(rig.clock, 1.5);
    EXPECT_TRUE(rig.hub->isRunning());
  }
  Rig rig(false);
  rig.router->monitoring.set(true);
  rig.hub->setListening(rig.hub->isNeeded());
  EXPECT_TRUE(rig.hub->isRunning());
  rig.router->monitoring.set(false);
  rig.hub->setListening(rig.hub->isNeeded());
  rig.queue.advance(rig.clock, 0.9);
  EXPECT_TRUE(rig.hub->isRunning());
  rig.queue.advance(rig.clock, 0.2);
  EXPECT_FALSE(rig.hub->isRunning());
  EXPECT_EQ(rig.log.back(), "MIDI control: stopped (nothing mapped to MIDI)");
  EXPECT_TRUE(rig.hub->sources.value().empty());
  // Listening again starts the same input anew.
  rig.hub->setListening(true);
  EXPECT_TRUE(rig.hub->isRunning());
  EXPECT_EQ(rig.log.back(), "MIDI control: listening to 1 source (Foot Pad MIDI 1)");
}

TEST(MIDIControlHub, SourcesChangingAreLoggedAndForgetControllerValues) {
  Rig rig;
  rig.hub->setListening(true);
  rig.play(rig.pad, {0xB0, 0x40, 0x7F});
  EXPECT_EQ(rig.ran.size(), 1u);
  rig.system.removeDevice(rig.padDevice);
  rig.queue.runDue();
  EXPECT_EQ(rig.log.back(), "MIDI control: listening to 0 sources");
  rig.system.addDevice("Foot Pad", {"Foot Pad MIDI 1"}, {});
  rig.queue.runDue();
  EXPECT_EQ(rig.log.back(), "MIDI control: listening to 1 source (Foot Pad MIDI 1)");
  // The controller's old value is forgotten: the first 127 is a press.
  rig.play(rig.system.endpointNamed("Foot Pad", "Foot Pad MIDI 1"), {0xB0, 0x40, 0x7F});
  EXPECT_EQ(rig.ran.size(), 2u);
}

TEST(MIDIControlHub, AnInputThatCannotBeMadeIsLogged) {
  FailingMIDI failing;
  Rig rig(true, &failing);
  rig.hub->setListening(true);
  EXPECT_FALSE(rig.hub->isRunning());
  EXPECT_EQ(rig.log,
            (std::vector<std::string>{
                "MIDI control: MIDIClientCreate failed (-2) \u2014 the MIDI mappings do nothing"}));
}

}  // namespace tavrin
