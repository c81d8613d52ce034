// The OSC and chunk fuzz targets, replayed in every test run.
#include <gtest/gtest.h>

#include "support/FuzzReplay.h"

#define LLVMFuzzerTestOneInput fuzzOSCPacket
#include "fuzz/osc_packet.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzRigChunk
#include "fuzz/rig_chunk.cpp"
#undef LLVMFuzzerTestOneInput

namespace tavrin {

TEST(FuzzReplay, OSCPacketDecoder) {
  test::replayFuzzCorpus("osc_packet", fuzzOSCPacket);
}
TEST(FuzzReplay, RigChunkReader) {
  test::replayFuzzCorpus("rig_chunk", fuzzRigChunk);
}

}  // namespace tavrin
