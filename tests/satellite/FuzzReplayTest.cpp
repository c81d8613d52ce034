// The satellite packet fuzz target, replayed in every test run over its seed
// corpus and deterministic mutations of it (libFuzzer itself runs by hand).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#define LLVMFuzzerTestOneInput fuzzSatellitePacket
#include "fuzz/satellite_packet.cpp"
#undef LLVMFuzzerTestOneInput

namespace tavrin {

TEST(FuzzReplay, SatellitePacketHandling) {
  std::vector<std::string> seeds;
  for (auto& e : std::filesystem::directory_iterator(std::string(TAVRIN_SOURCE_DIR) +
                                                     "/fuzz/corpus/satellite_packet")) {
    std::ifstream in(e.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(seeds.empty());
  std::mt19937 rng(2027);
  auto run = [](const std::string& s) {
    fuzzSatellitePacket(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  for (const auto& s : seeds) run(s);
  // Byte flips, truncations and word overwrites: the faults a network makes.
  for (int i = 0; i < 20000; ++i) {
    std::string s = seeds[rng() % seeds.size()];
    switch (rng() % 3) {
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
    }
    run(s);
  }
}

}  // namespace tavrin
