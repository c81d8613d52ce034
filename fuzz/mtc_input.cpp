// Any MIDI packets from the chosen source, as the sync input receives them:
// words of every message type, seven-bit system-exclusive packets in any
// order and length. The input never reads past its buffers, every reading it
// queues names a timecode that exists, and it counts every word.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "TavrinCore/platform/midi/LoopbackMIDI.h"
#include "TavrinCore/sync/MIDISyncInput.h"
#include "TavrinCore/sync/Timecode.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ManualHostClock clock(1'000'000'000);
  LoopbackMIDISystem system(clock);
  MIDISyncInput input(system);
  system.addDevice("Desk", {"Desk MTC"}, {});
  const MIDIEndpointRef desk = system.endpointNamed("Desk", "Desk MTC");
  FUZZ_CHECK(input.connect(MIDISystem::stableID("Desk", "Desk MTC")));

  // Nine bytes a packet: a word count and two words.
  std::vector<MIDIPacket> packets;
  int64_t words = 0;
  for (size_t at = 0; at + 9 <= size; at += 9) {
    MIDIPacket p;
    p.wordCount = static_cast<uint8_t>(1 + data[at] % 2);
    std::memcpy(p.words.data(), data + at + 1, 8);
    p.hostNs = data[at] & 0x80 ? 0 : 5'000;
    words += p.wordCount;
    packets.push_back(p);
  }
  if (!packets.empty()) system.playPackets(desk, packets);
  FUZZ_CHECK(input.messagesReceived() == words);
  while (auto o = input.observations.pop()) {
    FUZZ_CHECK(o->quarterFrames >= 0);
    const Timecode t = Timecode::fromFrameCount(o->frameCount(), o->rate);
    FUZZ_CHECK(t.isValid() && t.frameCount() == o->frameCount());
  }
  return 0;
}
