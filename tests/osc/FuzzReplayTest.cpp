// The OSC and chunk fuzz targets, replayed in every test run over their seed
// corpora and a fixed number of deterministic mutations of them, under the
// test build's sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#define LLVMFuzzerTestOneInput fuzzOSCPacket
#include "fuzz/osc_packet.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzRigChunk
#include "fuzz/rig_chunk.cpp"
#undef LLVMFuzzerTestOneInput

namespace tavrin {

namespace {

std::vector<std::string> corpus(const std::string& name) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(std::string(TAVRIN_SOURCE_DIR) +
                                                     "/fuzz/corpus/" + name)) {
    std::ifstream in(e.path(), std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

void replay(const std::string& name, int (*target)(const uint8_t*, size_t)) {
  const auto seeds = corpus(name);
  ASSERT_FALSE(seeds.empty());
  std::mt19937 rng(2026);
  auto run = [&](const std::string& s) {
    target(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  for (const auto& s : seeds) run(s);
  // Byte flips, truncations and word overwrites: the faults a network makes.
  for (int i = 0; i < 20000; ++i) {
    std::string s = seeds[rng() % seeds.size()];
    switch (rng() % 4) {
      case 0:
        if (!s.empty()) s[rng() % s.size()] ^= char(1u << (rng() % 8));
        break;
      case 1:
        s.resize(rng() % (s.size() + 1));
        break;
      case 2:
        if (s.size() >= 4) {
          const size_t at = (rng() % (s.size() / 4)) * 4;
          const uint32_t w = rng() % 3 == 0 ? 0xFFFFFFFFu : rng();
          for (int k = 0; k < 4; ++k) s[at + k] = char(w >> (8 * (3 - k)));
        }
        break;
      case 3:
        s += seeds[rng() % seeds.size()].substr(0, 4 * (rng() % 4));
        break;
    }
    run(s);
  }
}

}  // namespace

TEST(FuzzReplay, OSCPacketDecoder) {
  replay("osc_packet", fuzzOSCPacket);
}
TEST(FuzzReplay, RigChunkReader) {
  replay("rig_chunk", fuzzRigChunk);
}

}  // namespace tavrin
