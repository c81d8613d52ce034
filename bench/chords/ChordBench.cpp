#include <benchmark/benchmark.h>

#include <string>

#include "TavrinCore/chords/ChordReadingCache.h"
#include "TavrinCore/chords/ChordTranspose.h"
#include "TavrinCore/platform/Text.h"

namespace tavrin {
namespace {

// A long chart: 500 regions of chords, runs, slash chords, N.C. and a few
// words, as a full song's chord lane holds.
TextLane longLane() {
  static const char* const kTexts[] = {"Bb",    "Eb/G",   "F7sus4",      "Gm7",  "Cm7 F7",
                                       "N.C.",  "Ebmaj7", "Dm7b5 G7#9",  "Ab",   "Bb/D",
                                       "Intro", "(Fsus)", "Gm | Eb | F", "C7/E", "Bbadd9"};
  std::vector<TextRegion> regions;
  for (int i = 0; i < 500; ++i)
    regions.push_back({Uuid::random(), int64_t(i) * 1920, int64_t(i + 1) * 1920,
                       kTexts[i % std::size(kTexts)],
                       i % 7 == 0 ? std::optional(LookColour::amber) : std::nullopt});
  return TextLane::make(Uuid::random(), "Chords", std::move(regions), 4);
}

const ChordReading kBFlat{InstrumentKey::bFlat, false, NashvilleBase::relativeMajor};
const std::optional<std::string> kKey = "F";

void HashLane(benchmark::State& state) {
  const TextLane lane = longLane();
  for (auto _ : state) benchmark::DoNotOptimize(ChordReadingCache::key(kBFlat, lane, kKey));
}
BENCHMARK(HashLane);

// Hash, scan and copy of the reading: within 2× of HashLane.
void CacheHit(benchmark::State& state) {
  const TextLane lane = longLane();
  ChordReadingCache cache;
  cache.reading(kBFlat, lane, kKey);
  for (auto _ : state) benchmark::DoNotOptimize(cache.reading(kBFlat, lane, kKey));
}
BENCHMARK(CacheHit);

// One walk over the characters of every region text.
void GraphemeWalk(benchmark::State& state) {
  const TextLane lane = longLane();
  for (auto _ : state) {
    size_t n = 0;
    for (const auto& r : lane.regions)
      for (auto ch : text::graphemes(r.text)) n += ch.size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(GraphemeWalk);

// A B♭ reading computed afresh (a cache miss): within 10× of GraphemeWalk.
void ApplyBFlat(benchmark::State& state) {
  const TextLane lane = longLane();
  for (auto _ : state) benchmark::DoNotOptimize(ChordTranspose::apply(kBFlat, lane, kKey));
}
BENCHMARK(ApplyBFlat);

// Without a typed key the key is guessed from the lane first.
void ApplyBFlatGuessedKey(benchmark::State& state) {
  const TextLane lane = longLane();
  for (auto _ : state) benchmark::DoNotOptimize(ChordTranspose::apply(kBFlat, lane, std::nullopt));
}
BENCHMARK(ApplyBFlatGuessedKey);

}  // namespace
}  // namespace tavrin
