#include "FuzzReplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace tavrin::test {

namespace {

std::vector<std::string> corpus(const std::string& name) {
  std::vector<std::string> out;
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::path(TAVRIN_SOURCE_DIR) / "fuzz" / "corpus" / name;
  for (auto& e : std::filesystem::directory_iterator(folder, error)) {
    std::ifstream in(e.path(), std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

}  // namespace

void replayFuzzCorpus(const std::string& name, FuzzTarget target, int mutations, unsigned seed) {
  const auto seeds = corpus(name);
  ASSERT_FALSE(seeds.empty()) << "no seeds in fuzz/corpus/" << name;
  std::mt19937 rng(seed);
  auto run = [&](const std::string& s) {
    target(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  for (const auto& s : seeds) run(s);
  for (int i = 0; i < mutations; ++i) {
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

}  // namespace tavrin::test
