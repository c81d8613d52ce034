// The satellite packet fuzz target, replayed in every test run.
#include <gtest/gtest.h>

#include "support/FuzzReplay.h"

#define LLVMFuzzerTestOneInput fuzzSatellitePacket
#include "fuzz/satellite_packet.cpp"
#undef LLVMFuzzerTestOneInput

namespace tavrin {

TEST(FuzzReplay, SatellitePacketHandling) {
  test::replayFuzzCorpus("satellite_packet", fuzzSatellitePacket, 20000, 2027);
}

}  // namespace tavrin
