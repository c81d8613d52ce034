#include "TavrinCore/midi/MIDIControlInput.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "TavrinCore/platform/midi/LoopbackMIDI.h"
#include "TavrinCore/platform/midi/MIDIWords.h"

namespace tavrin {

namespace {

using K = MIDIControlEvent::Kind;
using R = MIDIControlSource::Reason;

// A machine with our sync output (its own virtual source and an output port),
// a foot pad, and a synth whose one port both receives our sends and plays
// back.
struct Machine {
  ManualHostClock clock{1'000'000'000};
  MainQueue queue{clock};
  LoopbackMIDISystem system{clock};
  std::unique_ptr<MIDIClient> sync = system.createClient("Pellion", nullptr);
  MIDIEndpointRef syncSource = sync->createVirtualSource("Pellion Sync");
  MIDIPortRef syncOut = sync->createOutputPort("Pellion Out");
  int padDevice = system.addDevice("Foot Pad", {"Foot Pad MIDI 1"}, {});
  int synthDevice = system.addDevice("Synth", {"Synth Port"}, {"Synth Port"});
  MIDIEndpointRef pad = system.endpointNamed("Foot Pad", "Foot Pad MIDI 1");
  MIDIEndpointRef synth = system.endpointNamed("Synth", "Synth Port");
  MIDISentLog sentLog;

  std::unique_ptr<MIDIControlInput> input =
      std::make_unique<MIDIControlInput>(system, queue, "Pellion Control In");
  std::vector<MIDIControlEvent> events;
  std::vector<std::vector<MIDISourceName>> reported;
  std::vector<std::string> log;

  Machine() {
    input->onEvents = [this](const auto& batch) {
      events.insert(events.end(), batch.begin(), batch.end());
    };
    input->onSourcesChanged = [this](const auto& sources) { reported.push_back(sources); };
    input->onLog = [this](const std::string& line) { log.push_back(line); };
    input->sharingOutputs = [this] {
      return MIDIControlInput::sourcesSharingDevices(system, {{synth, "Sends"}});
    };
    input->setEchoLog(&sentLog);
  }
  int32_t id(const char* device, const char* port) const {
    return MIDISystem::stableID(device, port);
  }
  // What our sync output does: send a message to the synth and note it.
  void sendToSynth(const std::vector<uint8_t>& bytes) {
    MIDIPacket packet[1];
    midiWords::packetsFromMessage(bytes, clock.nowNanos(), packet);
    sync->send(syncOut, synth, packet);
    sentLog.note(packet[0].words[0], packet[0].hostNs);
    system.deliverDue();
  }
};

}  // namespace

TEST(MIDIControlInput, PlansSourcesAndListensOnlyToThoseItMay) {
  Machine m;
  const auto connected = m.input->start({m.id("Pellion", "Pellion Sync")});
  EXPECT_EQ(
      connected,
      (std::vector<MIDISourceName>{{m.id("Foot Pad", "Foot Pad MIDI 1"), "Foot Pad MIDI 1"}}));
  const std::vector<MIDIControlSource> plan = {
      {{m.id("Foot Pad", "Foot Pad MIDI 1"), "Foot Pad MIDI 1"}, true, std::nullopt, std::nullopt},
      {{m.id("Synth", "Synth Port"), "Synth Port"}, false, "Sends", R::sharesOutput},
      {{m.id("Pellion", "Pellion Sync"), "Pellion Sync"}, false, std::nullopt, R::appsOwn},
  };
  EXPECT_EQ(m.input->plan(), plan);
  EXPECT_EQ(m.input->plan()[1].why(), "shares a device with Sends");

  // What is not listened to is not heard; the pad is, with its name and id.
  m.system.play(m.synth, {0xB0, 0x40, 0x7F});
  m.system.play(m.pad, {0xB0, 0x40, 0x7F}, 0);
  m.clock.advanceNanos(5);
  m.system.play(m.pad, {0x90, 0x3C, 0x00}, 777);
  const std::vector<MIDIControlEvent> expected = {
      {K::controlChange, 1, 64, 127, m.id("Foot Pad", "Foot Pad MIDI 1"), "Foot Pad MIDI 1",
       1'000'000'000},
      {K::noteOff, 1, 60, 0, m.id("Foot Pad", "Foot Pad MIDI 1"), "Foot Pad MIDI 1", 777},
  };
  EXPECT_EQ(m.events, expected);

  // Our own sync source is never listened to, even when switched on.
  m.input->prefs.set({m.id("Pellion", "Pellion Sync"), "Pellion Sync"}, true);
  m.input->reconnect();
  EXPECT_EQ(m.input->plan()[2].reason, R::appsOwn);
  EXPECT_EQ(m.reported.size(), 1u);  // reconnect always reports
}

TEST(MIDIControlInput, ANameCopiedFromOursIsNotExcludedButCheckedForEchoes) {
  Machine m;
  m.system.addDevice("Pellion", {"Pellion Sync"}, {});
  const MIDIEndpointRef copy = m.system.endpointNamed("Pellion", "Pellion Sync");
  ASSERT_NE(copy, m.syncSource);
  m.input->start({m.id("Pellion", "Pellion Sync")});
  EXPECT_EQ(m.input->connectedSources().size(), 2u);

  m.sentLog.note(0x20B0407F, m.clock.nowNanos());
  m.system.play(copy, {0xB0, 0x40, 0x7F});
  EXPECT_TRUE(m.events.empty());
  EXPECT_EQ(m.input->echoesDropped(), 1);
  m.system.play(copy, {0xB0, 0x40, 0x7F});
  EXPECT_EQ(m.events.size(), 1u);
}

TEST(MIDIControlInput, DropsEchoesOnlyFromSourcesSharingADeviceWithOurOutput) {
  Machine m;
  m.input->prefs.set({m.id("Synth", "Synth Port"), "Synth Port"}, true);
  m.input->start({});
  ASSERT_EQ(m.input->connectedSources().size(), 2u);
  EXPECT_EQ(m.input->plan()[1].sharesOutput, "Sends");
  EXPECT_TRUE(m.input->plan()[1].listened);

  m.sendToSynth({0xB0, 0x07, 0x64});
  m.clock.advanceNanos(20'000'000);
  m.system.play(m.synth, {0xB0, 0x07, 0x64});  // the synth sends it straight back
  m.system.play(m.synth, {0xB0, 0x07, 0x64});  // a second copy: only one was sent
  m.system.play(m.pad, {0xB0, 0x07, 0x64});    // not echo-checked, though equal
  ASSERT_EQ(m.events.size(), 2u);
  EXPECT_EQ(m.events[0].sourceName, "Synth Port");
  EXPECT_EQ(m.events[1].sourceName, "Foot Pad MIDI 1");
  EXPECT_EQ(m.input->echoesDropped(), 1);

  // Without the log nothing is dropped.
  m.input->setEchoLog(nullptr);
  m.sendToSynth({0xB0, 0x07, 0x64});
  m.system.play(m.synth, {0xB0, 0x07, 0x64});
  EXPECT_EQ(m.events.size(), 3u);
  EXPECT_EQ(m.input->echoesDropped(), 1);
}

TEST(MIDIControlInput, CountsEveryWordAndTrafficPerSource) {
  Machine m;
  m.input->start({});
  m.system.play(m.pad, {0xF8, 0xF8, 0xF8, 0xB0, 0x40, 0x7F, 0xE0, 0x00, 0x40, 0xFE});
  // An exclusive packet: two words, counted twice, its data word never read
  // as a message (0x2090… would otherwise be a note on).
  MIDIPacket sysex{0, 2, {0x30020000, 0x20903C64}};
  m.system.playPackets(m.pad, {sysex});
  EXPECT_EQ(m.input->messagesReceived(), 8);
  ASSERT_EQ(m.events.size(), 1u);
  EXPECT_EQ(m.events[0].kind, K::controlChange);
  const auto traffic = m.input->traffic();
  ASSERT_EQ(traffic.size(), 1u);
  EXPECT_EQ(traffic[0], (MIDISourceTraffic{m.id("Foot Pad", "Foot Pad MIDI 1"), 8, "Clock", 3}));

  m.input->prefs.set({m.id("Synth", "Synth Port"), "Synth Port"}, true);
  m.input->reconnect();
  m.system.play(m.synth, {0xF8});
  const auto after = m.input->traffic();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].messages, 8);
  EXPECT_EQ(after[1], (MIDISourceTraffic{m.id("Synth", "Synth Port"), 1, "Clock", 1}));
}

TEST(MIDIControlInput, FollowsTheSetupOnTheMainQueueAndReportsOnlyChanges) {
  Machine m;
  m.input->start({});
  m.system.announceSetupChange();
  m.queue.runDue();
  EXPECT_TRUE(m.reported.empty());  // nothing changed

  m.system.addDevice("Keys", {"Keys MIDI 1"}, {});
  EXPECT_TRUE(m.reported.empty());  // not before the main queue runs
  m.queue.runDue();
  ASSERT_EQ(m.reported.size(), 1u);
  EXPECT_EQ(m.reported[0].size(), 2u);

  m.system.removeDevice(m.padDevice);
  m.queue.runDue();
  ASSERT_EQ(m.reported.size(), 2u);
  EXPECT_EQ(m.reported[1],
            (std::vector<MIDISourceName>{{m.id("Keys", "Keys MIDI 1"), "Keys MIDI 1"}}));

  // A refusing source is skipped silently but stays listened in the plan.
  const int drums = m.system.addDevice("Drums", {"Drums Out"}, {});
  m.system.setRefusing(m.system.endpointNamed("Drums", "Drums Out"), true);
  m.queue.runDue();
  EXPECT_EQ(m.reported.size(), 2u);
  const auto& plan = m.input->plan();
  const auto drumsEntry = std::find_if(plan.begin(), plan.end(),
                                       [](const auto& e) { return e.source.name == "Drums Out"; });
  ASSERT_NE(drumsEntry, plan.end());
  EXPECT_TRUE(drumsEntry->listened);

  m.input->stop();
  m.system.removeDevice(drums);
  m.queue.runDue();
  m.input->reconnect();
  EXPECT_EQ(m.reported.size(), 2u);
  EXPECT_TRUE(m.input->connectedSources().empty());
  m.system.play(m.system.endpointNamed("Keys", "Keys MIDI 1"), {0x90, 0x3C, 0x40});
  EXPECT_TRUE(m.events.empty());

  // Work queued for an input that is gone does nothing.
  m.input->start({});
  m.system.announceSetupChange();
  m.input.reset();
  m.queue.runDue();
}

TEST(MIDIControlInput, ASourceBackOnAnotherDeviceIsCheckedForEchoes) {
  Machine m;
  m.input->prefs.set({m.id("Foot Pad", "Foot Pad MIDI 1"), "Foot Pad MIDI 1"}, true);
  m.input->start({});
  m.system.removeDevice(m.padDevice);
  m.system.addDevice("Foot Pad", {"Foot Pad MIDI 1"}, {});
  m.queue.runDue();
  ASSERT_EQ(m.log.size(), 1u);
  EXPECT_EQ(
      m.log[0],
      "MIDI control: \u201CFoot Pad MIDI 1\u201D now comes from another device; its messages are "
      "checked for echoes of our own");
  const MIDIEndpointRef back = m.system.endpointNamed("Foot Pad", "Foot Pad MIDI 1");
  m.sentLog.note(0x20B0407F, m.clock.nowNanos());
  m.system.play(back, {0xB0, 0x40, 0x7F});
  EXPECT_EQ(m.input->echoesDropped(), 1);
  EXPECT_TRUE(m.events.empty());
}

TEST(MIDIControlInput, StaticPlanRules) {
  MacMIDIPrefs prefs;
  prefs.set({5, "Off Pad"}, false);
  prefs.set({0, "Named"}, true);
  prefs.set({6, "Shared On"}, true);
  const std::vector<MIDISourceName> sources = {
      {1, "Own"},       {2, "Free"},   {5, "Off Pad"}, {7, "Named"},
      {6, "Shared On"}, {8, "Shared"}, {0, ""},
  };
  const std::vector<MIDIControlSource> expected = {
      {{1, "Own"}, false, std::nullopt, R::appsOwn},
      {{2, "Free"}, true, std::nullopt, std::nullopt},
      {{5, "Off Pad"}, false, std::nullopt, R::off},
      {{7, "Named"}, true, std::nullopt, std::nullopt},
      {{6, "Shared On"}, true, "Actions out", std::nullopt},
      {{8, "Shared"}, false, "Sends", R::sharesOutput},
      {{0, ""}, true, std::nullopt, std::nullopt},
  };
  EXPECT_EQ(
      MIDIControlInput::plan(sources, {1}, {{6, "Actions out"}, {8, "Sends"}, {1, "Sends"}}, prefs),
      expected);
}

TEST(MIDIControlInput, SharingMapFirstRoleWins) {
  ManualHostClock clock;
  LoopbackMIDISystem system(clock);
  system.addDevice("Interface", {"In A", "In B"}, {"Out A"});
  system.addDevice("Other", {"Other In"}, {"Other Out"});
  const auto outA = system.endpointNamed("Interface", "Out A");
  const auto other = system.endpointNamed("Other", "Other Out");
  const auto map = MIDIControlInput::sourcesSharingDevices(
      system, {{0, "None"}, {outA, "Sends"}, {outA, "Actions out"}, {other, "Actions out"}});
  const std::map<int32_t, std::string> expected = {
      {MIDISystem::stableID("Interface", "In A"), "Sends"},
      {MIDISystem::stableID("Interface", "In B"), "Sends"},
      {MIDISystem::stableID("Other", "Other In"), "Actions out"},
  };
  EXPECT_EQ(map, expected);
  EXPECT_TRUE(MIDIControlInput::sourceIDs(system, 0).empty());
  EXPECT_EQ(MIDIControlInput::uniqueID(system, outA), MIDISystem::stableID("Interface", "Out A"));
  EXPECT_EQ(MIDIControlInput::uniqueID(system, 0), 0);
  EXPECT_EQ(MIDIControlInput::allSources(system).size(), 3u);
}

TEST(MIDIControlInput, CreationFailureIsAMIDIError) {
  // The error's text as the hub logs it.
  const MIDIError error(-19, "MIDIClientCreate");
  EXPECT_EQ(error.message(), "MIDIClientCreate failed (-19)");
}

}  // namespace tavrin
