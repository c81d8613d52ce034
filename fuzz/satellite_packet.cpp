// Datagrams from a rig as a satellite client takes them in: every address the
// client reads, then a reading of the show from whatever it kept. Nothing may
// crash, overflow or allocate without bound.
#include <limits>
#include <optional>

#include "TavrinCore/osc/OSCPacket.h"
#include "TavrinCore/satellite/SatelliteClient.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::optional<OSCPacket> packet;
  try {
    packet = OSCPacket::decode(input);
  } catch (const OSCDecodeError&) {
    return 0;
  }
  static ManualHostClock clock(1'000'000'000);
  static MainQueue main(clock);
  SatelliteClient client("fuzz", main, clock);
  RigSong song;
  song.index = 0;
  // A score lane and a player, so chunks and marks of the seeds are taken in.
  RigScoreLane lane;
  lane.lane.id = *Uuid::parse("5C0DE000-0000-4000-8000-0000000000AA");
  lane.lane.name = "Bass";
  lane.hash = 0x12345678;
  lane.chunkCount = 3;
  lane.kind = RigScoreLane::Kind::pdf;
  song.scoreLanes.push_back(lane);
  client.song = song;
  client.setPlayerID(Uuid::parse("91A70000-0000-4000-8000-000000000001"));
  client.handlePacket(*packet, 1'000'000'000);
  client.handlePacket(*packet, std::numeric_limits<int64_t>::max());
  client.tick();
  for (int64_t t : {int64_t{0}, std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max(), int64_t{1'000'000'000}}) {
    (void)client.clockAt(t);
    (void)client.position(t);
  }
  return 0;
}
