#include <gtest/gtest.h>

#include <vector>

#include "TavrinCore/platform/midi/LoopbackMIDI.h"
#include "TavrinCore/platform/midi/MIDIWords.h"
#include "TavrinCore/sync/MIDISync.h"
#include "TavrinCore/sync/MIDISyncInput.h"

namespace tavrin {
namespace {

using Bytes = std::vector<uint8_t>;

struct InputRig {
  ManualHostClock clock{7'000'000'000};
  LoopbackMIDISystem system{clock};
  MIDISyncInput input{system};
  MIDIEndpointRef desk = 0;
  int32_t deskID = MIDISystem::stableID("Desk", "Desk MTC");

  InputRig() {
    system.addDevice("Desk", {"Desk MTC"}, {"Desk In"});
    desk = system.endpointNamed("Desk", "Desk MTC");
  }
  std::vector<MTCObservation> drain() {
    std::vector<MTCObservation> out;
    while (auto o = input.observations.pop()) out.push_back(*o);
    return out;
  }
};

TEST(MIDISyncInput, ReadsQuarterFramesAndFullFramesFromTheChosenSource) {
  InputRig rig;
  EXPECT_TRUE(rig.input.connect(rig.deskID));
  EXPECT_EQ(rig.input.sourceName(), "Desk MTC");

  // A sequence of 00:00:10:00 at 25 fps, stamped 0: taken at arrival.
  Bytes qf;
  for (int p = 0; p < 8; ++p) {
    qf.push_back(0xF1);
    qf.push_back(MTC::quarterFrameData(p, {0, 0, 10, 0, TimecodeRate::fps25}));
  }
  rig.system.play(rig.desk, qf);
  auto seen = rig.drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (MTCObservation{4 * 250 + 7, 7'000'000'000, TimecodeRate::fps25, true}));

  // A full frame as two seven-bit packets, and as one packet per pair of bytes.
  const Bytes full = MTC::fullFrame({1, 2, 3, 4, TimecodeRate::fps25});
  rig.system.play(rig.desk, full, 7'500'000'000);
  seen = rig.drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].running);
  EXPECT_EQ(seen[0].hostTime, 7'500'000'000u);
  std::vector<MIDIPacket> pairs;
  const Bytes data(full.begin() + 1, full.end() - 1);
  for (size_t i = 0; i < data.size(); i += 2) {
    const uint32_t status = i == 0 ? 1 : (i + 2 >= data.size() ? 3 : 2);
    MIDIPacket p;
    p.wordCount = 2;
    p.words[0] = (3u << 28) | (status << 20) | (2u << 16) | (uint32_t{data[i]} << 8) | data[i + 1];
    pairs.push_back(p);
  }
  rig.system.playPackets(rig.desk, pairs);
  seen = rig.drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].frameCount(), (Timecode{1, 2, 3, 4, TimecodeRate::fps25}.frameCount()));

  // A long system-exclusive message is cut and ignored; the next reads normally.
  Bytes longSysex{0xF0};
  for (int i = 0; i < 20; ++i) longSysex.push_back(0x7F);
  longSysex.push_back(0xF7);
  rig.system.play(rig.desk, longSysex);
  rig.system.play(rig.desk, full);
  EXPECT_EQ(rig.drain().size(), 1u);

  // Clock and transport messages only count as received.
  const int64_t before = rig.input.messagesReceived();
  rig.system.play(rig.desk, {0xF8, 0xFA, 0xFC, 0xF2, 0x10, 0x00});
  EXPECT_TRUE(rig.drain().empty());
  EXPECT_EQ(rig.input.messagesReceived(), before + 4);
  // Garbage only counts errors.
  rig.system.play(rig.desk, {0xF1, 0x30, 0xF1, 0x40});
  EXPECT_TRUE(rig.drain().empty());
  EXPECT_EQ(rig.input.readerStatus().errors, 2);
}

TEST(MIDISyncInput, ConnectsOnlyTheSourceItNames) {
  InputRig rig;
  EXPECT_TRUE(rig.input.connect(rig.deskID));
  // A destination's id: refused, and the earlier source is let go.
  EXPECT_FALSE(rig.input.connect(MIDISystem::stableID("Desk", "Desk In")));
  EXPECT_EQ(rig.input.sourceName(), std::nullopt);
  rig.system.play(rig.desk, MTC::fullFrame({1, 0, 0, 0, TimecodeRate::fps30}));
  EXPECT_TRUE(rig.drain().empty());
  EXPECT_FALSE(rig.input.connect(std::nullopt));
  EXPECT_FALSE(rig.input.connect(12345));

  // Another program's port is never taken for the chosen one.
  rig.system.addDevice("Other", {"Desk MTC"}, {});
  EXPECT_TRUE(rig.input.connect(rig.deskID));
  rig.system.play(rig.system.endpointNamed("Other", "Desk MTC"),
                  MTC::fullFrame({1, 0, 0, 0, TimecodeRate::fps30}));
  EXPECT_TRUE(rig.drain().empty());

  // A full ring drops and counts.
  for (int64_t i = 0; i < MIDISyncInput::observationCapacity; ++i)
    ASSERT_TRUE(rig.input.observations.push(MTCObservation{}));
  rig.system.play(rig.desk, MTC::fullFrame({1, 0, 0, 0, TimecodeRate::fps30}));
  EXPECT_EQ(rig.input.droppedObservations(), 1);

  const auto sources = rig.input.sources();
  EXPECT_NE(
      std::find(sources.begin(), sources.end(), MIDISyncInput::Source{rig.deskID, "Desk MTC"}),
      sources.end());
}

}  // namespace
}  // namespace tavrin
