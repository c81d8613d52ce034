#include <gtest/gtest.h>

#include <limits>

#include "TavrinCore/song/LoopCount.h"

namespace tavrin {
namespace {

constexpr auto kMax = std::numeric_limits<int64_t>::max();
constexpr auto kMin = std::numeric_limits<int64_t>::min();
using Opt = std::optional<int64_t>;

TEST(LoopCount, EntryBoxReadsCountsEndlessAndRefusals) {
  using K = LoopCount::Typed::Kind;
  struct Case {
    const char* text;
    K kind;
    Opt count;
  };
  const Case cases[] = {
      {"x3", K::count, 3},
      {"X3", K::count, 3},
      {"\u00d73", K::count, 3},
      {" 3 ", K::count, 3},
      {"\u00a0\t7\u2003", K::count, 7},
      {"999", K::count, 999},
      {"x", K::count, std::nullopt},
      {"x0", K::count, std::nullopt},
      {"\u221e", K::count, std::nullopt},
      {"x\u221e", K::count, std::nullopt},
      {"inf", K::count, std::nullopt},
      {"INF", K::count, std::nullopt},
      {"I", K::count, std::nullopt},
      {"0", K::count, std::nullopt},
      {"", K::count, std::nullopt},
      {"1000", K::invalid, std::nullopt},
      {"x0.5", K::invalid, std::nullopt},
      {"three", K::invalid, std::nullopt},
      {"-2", K::invalid, std::nullopt},
      {"\uff13", K::invalid, std::nullopt},
      {"99999999999999999999999", K::invalid, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LoopCount::typed(c.text), (LoopCount::Typed{c.kind, c.count}));
  }
}

TEST(LoopCount, GrammarWordsReadAsCountsInvalidOrNoCount) {
  using K = LoopCount::Parsed::Kind;
  struct Case {
    const char* word;
    K kind;
    Opt count;
  };
  const Case cases[] = {
      {"x2", K::count, 2},
      {"X999", K::count, 999},
      {"\u00d74", K::count, 4},
      {"x\u221e", K::count, std::nullopt},
      {"XINF", K::count, std::nullopt},
      {"xInf", K::count, std::nullopt},
      {"x0", K::invalid, std::nullopt},
      {"x1000", K::invalid, std::nullopt},
      {"x99999999999999999999999", K::invalid, std::nullopt},
      {"x", K::notACount, std::nullopt},
      {"2", K::notACount, std::nullopt},
      {"xx", K::notACount, std::nullopt},
      {"x2a", K::notACount, std::nullopt},
      {"x+2", K::notACount, std::nullopt},
      {"x\uff12", K::notACount, std::nullopt},
      {" x2", K::notACount, std::nullopt},
      {"", K::notACount, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(LoopCount::parse(c.word), (LoopCount::Parsed{c.kind, c.count}));
  }
}

TEST(LoopCount, TextsAndMenu) {
  EXPECT_EQ(LoopCount::label(4), "\u00d74");
  EXPECT_EQ(LoopCount::label(std::nullopt), "\u221e");
  EXPECT_EQ(LoopCount::text(4), "x4");
  EXPECT_EQ(LoopCount::text(std::nullopt), "x\u221e");
  EXPECT_EQ(LoopCount::parse(LoopCount::text(std::nullopt)),
            (LoopCount::Parsed{LoopCount::Parsed::Kind::count, std::nullopt}));
  EXPECT_EQ(LoopCount::parse(LoopCount::text(17)),
            (LoopCount::Parsed{LoopCount::Parsed::Kind::count, 17}));
  const std::array<Opt, 5> menu = {std::nullopt, 2, 3, 4, 8};
  EXPECT_EQ(LoopCount::menu, menu);
}

TEST(LoopCount, RaisingAndLoweringWhilePlayingSaturates) {
  struct Case {
    const char* name;
    Opt (*op)(Opt, int64_t);
    Opt count;
    int64_t pass;
    Opt result;
  };
  const Case cases[] = {
      {"more endless", LoopCount::more, std::nullopt, 3, 4},
      {"more at the top", LoopCount::more, 999, 1, 999},
      {"more below the pass", LoopCount::more, 2, 5, 5},
      {"more plain", LoopCount::more, 4, 2, 5},
      {"fewer at the pass", LoopCount::fewer, 4, 4, 4},
      {"fewer endless", LoopCount::fewer, std::nullopt, 2, std::nullopt},
      {"fewer plain", LoopCount::fewer, 4, 1, 3},
      {"fewer to one", LoopCount::fewer, 1, 0, 1},
      {"clamped to the pass", LoopCount::clamped, 2, 5, 5},
      {"clamped endless", LoopCount::clamped, std::nullopt, 5, std::nullopt},
      {"clamped big", LoopCount::clamped, 5000, 1, 999},
      // Counts from a file may be any integer: no wrap at the 64-bit ends.
      {"more at the largest", LoopCount::more, kMax, 1, 999},
      {"more endless at the largest pass", LoopCount::more, std::nullopt, kMax, 999},
      {"fewer at the smallest", LoopCount::fewer, kMin, kMin, 1},
      {"more at the smallest", LoopCount::more, kMin, kMin, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.op(c.count, c.pass), c.result);
  }
}

TEST(LoopCount, ProgressReadout) {
  struct Case {
    LoopProgress p;
    const char* label;
    bool last;
  };
  const Case cases[] = {
      {{true, 4, 0}, "REPEAT \u00d74", false},
      {{false, 4, 0}, "VAMP \u00d74", false},
      {{false, std::nullopt, 0}, "VAMP \u221e", false},
      {{true, 4, 2}, "REPEAT 2 of 4", false},
      {{false, std::nullopt, 3}, "VAMP 3 of \u221e", false},
      {{true, 4, 4}, "REPEAT 4 of 4", true},
      {{true, 4, 5}, "REPEAT 5 of 4", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.p.label(), c.label);
    EXPECT_EQ(c.p.isLastPass(), c.last);
  }
  EXPECT_EQ(LoopProgress{}.count, std::nullopt);
  EXPECT_EQ(std::hash<LoopProgress>()({true, 4, 2}), std::hash<LoopProgress>()({true, 4, 2}));
}

TEST(LoopCount, ArmingAgainAndPlayheadSteps) {
  EXPECT_FALSE(LoopRule::armsAgain(1, 0));
  EXPECT_TRUE(LoopRule::armsAgain(3, 1));
  EXPECT_FALSE(LoopRule::armsAgain(3, 2));
  EXPECT_TRUE(LoopRule::armsAgain(std::nullopt, 1000000));
  EXPECT_FALSE(LoopRule::armsAgain(kMin, 0));
  EXPECT_TRUE(LoopRule::armsAgain(kMax, kMax - 2));

  using S = LoopRule::Step;
  struct Case {
    int64_t frame;
    bool entered;
    Opt count;
    S step;
  };
  const Case cases[] = {
      {100, false, 2, S::enter},
      {100, true, 2, S::none},
      {200, true, 2, S::end},
      {200, true, std::nullopt, S::leave},
      {99, false, std::nullopt, S::none},
      {250, false, 2, S::none},
      {199, true, std::nullopt, S::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(LoopRule::step(c.frame, 100, 200, c.entered, c.count), c.step);
  }
}

}  // namespace
}  // namespace tavrin
