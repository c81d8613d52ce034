// Any bytes as what a MIDI device sends: read as packets (a count byte, then
// one or two little-endian words) they go through the control and chord
// inputs; read as a MIDI 1.0 byte stream they are cut into messages, turned
// into packets and back. Events keep channels 1-16 and seven-bit numbers and
// values, every word is counted, and every message comes back as it went.
// The same bytes as stored source choices never fail.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "TavrinCore/midi/MIDIControlInput.h"
#include "TavrinCore/midi/MIDINoteInput.h"
#include "TavrinCore/platform/midi/LoopbackMIDI.h"
#include "TavrinCore/platform/midi/MIDIWords.h"

using namespace tavrin;

namespace {

uint32_t word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ManualHostClock clock(1'000'000'000);
  static MainQueue queue(clock);
  static LoopbackMIDISystem system(clock);
  static const int device = system.addDevice("Fuzz", {"Fuzz Out"}, {"Fuzz Out"});
  static const MIDIEndpointRef source = system.endpointNamed("Fuzz", "Fuzz Out");
  static MIDISentLog sentLog;
  static auto control = [] {
    auto input = std::make_unique<MIDIControlInput>(system, queue, "Pellion Control In");
    input->sharingOutputs = [] {
      return MIDIControlInput::sourcesSharingDevices(system, {{source, "Sends"}});
    };
    input->prefs.set({MIDISystem::stableID("Fuzz", "Fuzz Out"), "Fuzz Out"}, true);
    input->setEchoLog(&sentLog);
    input->start({});
    return input;
  }();
  static auto notes = [] {
    auto input = std::make_unique<MIDINoteInput>(system, queue);
    input->connect(MIDINoteInput::everySource);
    return input;
  }();
  (void)device;

  std::vector<MIDIControlEvent> events;
  control->onEvents = [&](const MIDIControlInput::Events& batch) {
    events.insert(events.end(), batch.begin(), batch.end());
  };
  std::vector<MIDINoteEvent> noteEvents;
  notes->onEvents = [&](const std::vector<MIDINoteEvent>& batch) {
    noteEvents.insert(noteEvents.end(), batch.begin(), batch.end());
  };

  // As packets.
  std::vector<MIDIPacket> packets;
  int64_t words = 0;
  for (size_t at = 0; at < size;) {
    const uint8_t count = static_cast<uint8_t>(1 + (data[at] & 1));
    ++at;
    if (size - at < 4u * count) break;
    MIDIPacket p;
    p.wordCount = count;
    p.hostNs = (data[at] & 2) ? 0 : 1'000'000'000;
    for (int i = 0; i < count; ++i, at += 4) p.words[static_cast<size_t>(i)] = word(data + at);
    // Some words were "sent" by us, so the echo path runs too.
    if (p.words[0] & 0x100) sentLog.note(p.words[0], 1'000'000'000);
    packets.push_back(p);
    words += count;
  }
  const int64_t before = control->messagesReceived();
  system.playPackets(source, packets);
  FUZZ_CHECK(control->messagesReceived() - before == words);
  for (const auto& e : events) {
    FUZZ_CHECK(e.channel >= 1 && e.channel <= 16);
    FUZZ_CHECK(e.number >= 0 && e.number <= 127 && e.value >= 0 && e.value <= 127);
    FUZZ_CHECK(!e.display().empty());
  }
  for (const auto& e : noteEvents) FUZZ_CHECK(e.channel >= 1 && e.channel <= 16 && e.note <= 127);
  for (const auto& t : control->traffic()) FUZZ_CHECK(t.busiestCount <= t.messages);

  // As a byte stream.
  midiWords::MIDIByteAssembler assembler;
  for (size_t at = 0; at < size;) {
    size_t length = 0;
    if (data[at] == 0xF0) {
      while (at + length < size && data[at + length] != 0xF7) ++length;
      if (at + length < size) ++length;
    } else {
      length = static_cast<size_t>(std::max(1, midiWords::messageLength(data[at])));
    }
    length = std::min(length, size - at);
    MIDIPacket out[64];
    const size_t n = midiWords::packetsFromMessage({data + at, length}, 0, out);
    std::span<const uint8_t> back;
    for (size_t i = 0; i < n; ++i) back = assembler.feed(out[i]);
    if (n > 0) {
      FUZZ_CHECK(!back.empty());
      if (data[at] != 0xF0) {
        FUZZ_CHECK(back.size() == length && std::equal(back.begin(), back.end(), data + at));
      } else {
        FUZZ_CHECK(back.front() == 0xF0 && back.back() == 0xF7);
      }
    }
    at += length;
  }

  const auto prefs = MacMIDIPrefs::fromData(std::string(fuzz::text(data, size)));
  FUZZ_CHECK(MacMIDIPrefs::fromData(prefs.data()) == prefs);
  return 0;
}
