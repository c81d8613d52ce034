#include "TavrinCore/midi/MIDINoteInput.h"

#include <gtest/gtest.h>

#include "TavrinCore/platform/midi/LoopbackMIDI.h"

namespace tavrin {

TEST(MIDINoteInput, ConnectsToOneOrEverySourceAndFollowsTheSetup) {
  ManualHostClock clock(2'000);
  MainQueue queue(clock);
  LoopbackMIDISystem system(clock);
  auto sync = system.createClient("Pellion", nullptr);
  sync->createVirtualSource("Pellion Sync");
  system.addDevice("Keys", {"Keys MIDI 1"}, {});
  system.addDevice("Pad", {"Pad Out"}, {});
  const int broken = system.addDevice("Broken", {"Broken Out"}, {});
  system.setRefusing(system.endpointNamed("Broken", "Broken Out"), true);

  MIDINoteInput input(system, queue);
  std::vector<MIDINoteEvent> heard;
  input.onEvents = [&](const auto& batch) {
    heard.insert(heard.end(), batch.begin(), batch.end());
  };

  EXPECT_EQ(input.connect(0), std::nullopt);
  EXPECT_FALSE(input.isConnected());
  // Every source but the refusing one and our own.
  EXPECT_EQ(input.connect(MIDINoteInput::everySource), "Every source (2)");

  const MIDIEndpointRef keys = system.endpointNamed("Keys", "Keys MIDI 1");
  system.play(keys, {0x90, 0x3C, 0x64, 0xB0, 0x40, 0x7F, 0xB0, 0x79, 0x00, 0x80, 0x3C, 0x10}, 0);
  const std::vector<MIDINoteEvent> expected = {
      {MIDINoteEvent::Kind::on, 60, 100, 1, 2'000},
      {MIDINoteEvent::Kind::pedal, 0, 127, 1, 2'000},
      {MIDINoteEvent::Kind::off, 60, 0, 1, 2'000},
  };
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(input.messagesReceived(), 4);

  EXPECT_EQ(input.connect(MIDISystem::stableID("Pad", "Pad Out")), "Pad Out");
  heard.clear();
  system.play(keys, {0x90, 0x3C, 0x64});
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(input.connect(12345), std::nullopt);
  EXPECT_FALSE(input.isConnected());

  // After a setup change it connects again with the same choice.
  input.connect(MIDISystem::stableID("Pad", "Pad Out"));
  system.removeDevice(broken);
  queue.runDue();
  EXPECT_TRUE(input.isConnected());
  system.play(system.endpointNamed("Pad", "Pad Out"), {0x90, 0x24, 0x50}, 99);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].hostNs, 99);
}

}  // namespace tavrin
