#include <optional>

#include <gtest/gtest.h>

#include "TavrinCore/chords/ChordStretch.h"

namespace tavrin {

namespace {
using Slot = ChordStretch::Slot;
Slot c(const char* text) {
  return Slot::chord(text);
}
Slot h() {
  return Slot::hold();
}
}  // namespace

TEST(ChordStretch, Reading) {
  struct Case {
    const char* text;
    std::optional<ChordStretch> stretch;
  };
  const Case cases[] = {
      {"C G", ChordStretch{{{c("C"), c("G")}}}},
      {"C", std::nullopt},
      {"", std::nullopt},
      {"| C |", ChordStretch{{{c("C")}}}},
      {"C |", ChordStretch{{{c("C")}}}},
      {"| C | | G |", ChordStretch{{{c("C")}, {h()}, {c("G")}}}},
      {"| C || G |", ChordStretch{{{c("C")}, {c("G")}}}},
      {"| C | % | % |", ChordStretch{{{c("C")}, {c("C")}, {c("C")}}}},
      {"| % | C |", std::nullopt},
      {"| C - - G |", ChordStretch{{{c("C"), h(), h(), c("G")}}}},
      {"| - C |", std::nullopt},
      {"| C foo |", std::nullopt},
      {"| C N.C. |", ChordStretch{{{c("C"), c("N.C.")}}}},
      {"\uFF5C C \u00A6 G \uFF5C", ChordStretch{{{c("C")}, {c("G")}}}},
      {"C \uFF5C\u00A6| G", ChordStretch{{{c("C")}, {c("G")}}}},
      {"|  |", std::nullopt},
      {"| C % |", std::nullopt},
      {"| C . \u2013 \u2212 / |", ChordStretch{{{c("C"), h(), h(), h(), h()}}}},
      {"| Am7 |\n| d-7\tG7 |", ChordStretch{{{c("Am7")}, {h()}, {c("d-7"), c("G7")}}}},
      {"| Am7 |\n|| d-7 |", ChordStretch{{{c("Am7")}, {h()}, {c("d-7")}}}},
      {"| C | F | | |", ChordStretch{{{c("C")}, {c("F")}, {h()}, {h()}}}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.text);
    EXPECT_EQ(ChordStretch::parse(cs.text), cs.stretch);
  }
}

TEST(ChordStretch, ChordCount) {
  struct Case {
    const char* text;
    int64_t count;
  };
  const Case cases[] = {{"| C - G | Am |", 3}, {"| C | % | % |", 3}, {"| C N.C. | | G", 3}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.text);
    const auto stretch = ChordStretch::parse(cs.text);
    ASSERT_TRUE(stretch);
    EXPECT_EQ(stretch->chordCount(), cs.count);
  }
}

TEST(ChordStretch, SlotOffsets) {
  struct Case {
    const char* name;
    int64_t count, span, beat;
    std::vector<int64_t> offsets;
  };
  const Case cases[] = {
      {"4/4, one slot", 1, 3840, 960, {0}},
      {"4/4, two slots", 2, 3840, 960, {0, 1920}},
      {"4/4, three slots", 3, 3840, 960, {0, 960, 2880}},
      {"4/4, four slots", 4, 3840, 960, {0, 960, 1920, 2880}},
      {"4/4, five slots", 5, 3840, 960, {0, 768, 1536, 2304, 3072}},
      {"no slots", 0, 3840, 960, {}},
      {"negative count", -2, 3840, 960, {}},
      {"bar shorter than a beat", 1, 100, 960, {0}},
      {"3/4 three slots", 3, 2880, 960, {0, 960, 1920}},
      {"6/8 two slots", 2, 2880, 480, {0, 1440}},
      {"zero beat", 2, 3840, 0, {0, 0}},
      {"two slots, short bar", 2, 100, 960, {0, 50}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    EXPECT_EQ(ChordStretch::slotOffsets(cs.count, cs.span, cs.beat), cs.offsets);
  }
}

}  // namespace tavrin
