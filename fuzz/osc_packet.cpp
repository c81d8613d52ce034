// One datagram from the network: the OSC decoder refuses it or gives a packet
// whose encoding decodes to the same encoding, and every rig reader takes its
// messages without failing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TavrinCore/osc/OSCPacket.h"
#include "TavrinCore/rig/RigServer.h"
#include "TavrinCore/rig/wire/RemoteAction.h"
#include "TavrinCore/rig/wire/RigClock.h"
#include "TavrinCore/rig/wire/ScoreBlob.h"

using namespace tavrin;

#define OSC_FUZZ_CHECK(c)                                                           \
  do {                                                                              \
    if (!(c)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #c); \
      std::abort();                                                                 \
    }                                                                               \
  } while (false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const OSCPacket packet = OSCPacket::decode(input);
    const std::string encoded = packet.encode();
    OSC_FUZZ_CHECK(OSCPacket::decode(encoded).encode() == encoded);
    for (const auto& m : packet.messages()) {
      (void)RemoteAction::parse(m);
      (void)RigClock::decode(m);
      (void)RigDisplayUpdate::parse(m);
      if (auto chunk = ScoreChunk::parse(m, m.address)) {
        OSC_FUZZ_CHECK(chunk->index >= 0 && chunk->index < chunk->count);
        OSC_FUZZ_CHECK(chunk->count <= ScoreBlob::kMaxChunks);
      }
    }
  } catch (const OSCDecodeError&) {
    // Refused: the whole datagram is dropped.
  }
  return 0;
}
