#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "TavrinCore/chords/ChordReadingCache.h"

namespace tavrin {

namespace {

TextLane lane() {
  return TextLane::make(
      *Uuid::parse("7C1D0000-0000-4000-8000-0000000000C0"), "Chords",
      {{*Uuid::parse("7C1D0000-0000-4000-8000-000000000001"), 0, 960, "Bb", std::nullopt},
       {*Uuid::parse("7C1D0000-0000-4000-8000-000000000002"), 960, 1920, "Eb", LookColour::amber},
       {*Uuid::parse("7C1D0000-0000-4000-8000-000000000003"), 1920, 3840, "F7", std::nullopt}});
}

const ChordReading kBFlat{InstrumentKey::bFlat, false, NashvilleBase::relativeMajor};

}  // namespace

TEST(ChordReadingCache, MissThenHit) {
  ChordReadingCache cache;
  EXPECT_EQ(cache.misses(), 0);
  const auto first = cache.reading(kBFlat, lane(), "F");
  EXPECT_EQ(cache.misses(), 1);
  const auto second = cache.reading(kBFlat, lane(), "F");
  EXPECT_EQ(cache.misses(), 1);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, ChordTranspose::apply(kBFlat, lane(), "F"));

  // A lane with no regions is cached like any other.
  const auto empty = TextLane::make(Uuid::random(), "Empty");
  cache.reading(kBFlat, empty, std::nullopt);
  cache.reading(kBFlat, empty, std::nullopt);
  EXPECT_EQ(cache.misses(), 2);
}

TEST(ChordReadingCache, EveryInputChangesTheKey) {
  struct Case {
    const char* name;
    std::function<void(ChordReading&, TextLane&, std::optional<std::string>&)> change;
  };
  const Case cases[] = {
      {"region text", [](auto&, TextLane& l, auto&) { l.regions[0].text = "B"; }},
      {"text moved into the next region",
       [](auto&, TextLane& l, auto&) {
         l.regions[0].text = "B";
         l.regions[1].text = "bEb";
       }},
      {"region colour", [](auto&, TextLane& l, auto&) { l.regions[0].colour = LookColour::white; }},
      {"colour changed", [](auto&, TextLane& l, auto&) { l.regions[1].colour = LookColour::red; }},
      {"colour removed", [](auto&, TextLane& l, auto&) { l.regions[1].colour.reset(); }},
      {"start tick", [](auto&, TextLane& l, auto&) { l.regions[2].startTick += 1; }},
      {"end tick", [](auto&, TextLane& l, auto&) { l.regions[2].endTick += 1; }},
      {"region id", [](auto&, TextLane& l, auto&) { l.regions[2].id = Uuid::random(); }},
      {"region removed", [](auto&, TextLane& l, auto&) { l.regions.pop_back(); }},
      {"lane name", [](auto&, TextLane& l, auto&) { l.name = "Chart"; }},
      {"lane id", [](auto&, TextLane& l, auto&) { l.id = Uuid::random(); }},
      {"bars per line", [](auto&, TextLane& l, auto&) { l.lineBars = 4; }},
      {"typed key", [](auto&, auto&, std::optional<std::string>& k) { k = "Bb"; }},
      {"key absent", [](auto&, auto&, std::optional<std::string>& k) { k.reset(); }},
      {"key empty", [](auto&, auto&, std::optional<std::string>& k) { k = ""; }},
      {"instrument", [](ChordReading& r, auto&, auto&) { r.instrument = InstrumentKey::eFlat; }},
      {"numbers", [](ChordReading& r, auto&, auto&) { r.numbers = true; }},
      {"base", [](ChordReading& r, auto&, auto&) { r.base = NashvilleBase::songKey; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChordReadingCache cache;
    cache.reading(kBFlat, lane(), "F");
    ChordReading r = kBFlat;
    TextLane l = lane();
    std::optional<std::string> k = "F";
    c.change(r, l, k);
    EXPECT_NE(ChordReadingCache::key(r, l, k), ChordReadingCache::key(kBFlat, lane(), "F"));
    const auto changed = cache.reading(r, l, k);
    EXPECT_EQ(cache.misses(), 2);
    EXPECT_EQ(changed, ChordTranspose::apply(r, l, k));
  }
  // Absent and empty key texts differ from each other too.
  EXPECT_NE(ChordReadingCache::key(kBFlat, lane(), std::nullopt),
            ChordReadingCache::key(kBFlat, lane(), ""));
}

TEST(ChordReadingCache, KeepsTheLastSix) {
  ChordReadingCache cache;
  auto ask = [&](int i) {
    TextLane l = lane();
    l.name = "Lane " + std::to_string(i);
    return cache.reading(kBFlat, l, "F");
  };
  for (int i = 1; i <= 7; ++i) ask(i);
  EXPECT_EQ(cache.misses(), 7);
  for (int i = 3; i <= 7; ++i) ask(i);  // still held
  EXPECT_EQ(cache.misses(), 7);
  ask(1);  // evicted by the seventh: a miss that evicts the second
  EXPECT_EQ(cache.misses(), 8);
  ask(3);
  EXPECT_EQ(cache.misses(), 8);
  ask(2);
  EXPECT_EQ(cache.misses(), 9);
}

TEST(ChordReadingCache, ThreadsAskingAtOnceGetEqualReadings) {
  ChordReadingCache& cache = ChordReadingCache::shared();
  EXPECT_EQ(&cache, &ChordReadingCache::shared());
  const auto expected = ChordTranspose::apply(kBFlat, lane(), "F");
  const int64_t before = cache.misses();
  constexpr int kThreads = 8;
  std::vector<ChordTranspose::Reading> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        results[static_cast<size_t>(t)] = cache.reading(kBFlat, lane(), "F");
    });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
  // Racing misses may each compute, but never more than one per thread.
  EXPECT_GE(cache.misses() - before, 0);
  EXPECT_LE(cache.misses() - before, kThreads);
}

}  // namespace tavrin
