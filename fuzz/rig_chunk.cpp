// Chunk messages from a satellite or a rig: parsed, assembled per lane and,
// once complete, inflated against their announced size. Refusals are Errors;
// nothing may allocate beyond the announced size plus one byte.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "TavrinCore/osc/OSCPacket.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/rig/wire/ScoreBlob.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<OSCMessage> messages;
  try {
    messages = OSCPacket::decode(input).messages();
  } catch (const OSCDecodeError&) {
    return 0;
  }
  std::map<Uuid, ScoreAssembly> assemblies;
  for (const auto& m : messages) {
    auto chunk = ScoreChunk::parse(m, m.address);
    if (!chunk) continue;
    auto it = assemblies.find(chunk->lane);
    if (it == assemblies.end() || it->second.hash != chunk->hash)
      it = assemblies.insert_or_assign(chunk->lane, ScoreAssembly(*chunk)).first;
    else
      it->second.add(*chunk);
    if (!it->second.isComplete()) continue;
    try {
      const std::string bytes = it->second.data();
      if (bytes.size() != size_t(it->second.uncompressedSize)) std::abort();
    } catch (const Error&) {
      // Damaged or mixed-up chunks.
    }
    assemblies.erase(it);
  }
  return 0;
}
