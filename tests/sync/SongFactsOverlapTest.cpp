#include <gtest/gtest.h>

#include "TavrinCore/sync/TimecodePlan.h"

namespace tavrin {
namespace {

using L = CrossfadeLength;

TimecodePlan::SongFacts facts(double seconds, TempoMap map = TempoMap()) {
  TimecodePlan::SongFacts f;
  f.seconds = seconds;
  f.playedMap = std::move(map);
  f.parts = {{"Verse", 0}, {"Outro", 3840 * 28}, {" outro ", 3840 * 30}};
  return f;
}

TEST(SongFactsOverlap, CountsBackFromTheLineAtOrAfterTheEnd) {
  // 120 BPM, 4/4: 2 s a bar, 0.5 s a beat.
  struct Case {
    const char* name;
    double seconds;
    std::optional<L> length;
    double overlap;
  };
  const Case cases[] = {
      {"on a bar line", 64, L::bars(4), 8},
      {"inside a bar: the partial bar counts", 65, L::bars(4), 7},
      {"more bars than the song", 3, L::bars(8), 3},
      {"beats on a beat line", 64, L::beats(2), 1},
      {"beats inside a beat", 64.25, L::beats(2), 0.75},
      {"from a part, earliest of equal names", 64, L::fromPart("OUTRO"), 8},
      {"a part after the end", 50, L::fromPart("outro"), 0},
      {"a missing part", 64, L::fromPart("Bridge"), 0},
      {"no length", 64, std::nullopt, 0},
      {"no bars", 64, L::bars(0), 0},
      {"no beats", 64, L::beats(-1), 0},
      {"no song", 0, L::bars(4), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(facts(c.seconds).overlap(c.length), c.overlap, 1e-9);
  }
}

TEST(SongFactsOverlap, ReadsThePlayedMap) {
  // At 60 BPM a bar lasts 4 s: the same two bars overlap twice as long.
  const TempoMap slow({{0, 60.0, std::nullopt, std::nullopt}}, {{0, Meter{4, 4}}});
  EXPECT_NEAR(facts(64, slow).overlap(L::bars(2)), 8, 1e-9);
  // 6/8 counts eighths: two beats at 120 BPM are half a second.
  const TempoMap sixEight({{0, 120.0, std::nullopt, std::nullopt}}, {{0, Meter{6, 8}}});
  EXPECT_NEAR(facts(60, sixEight).overlap(L::beats(2)), 0.5, 1e-9);
}

}  // namespace
}  // namespace tavrin
