#include "TavrinCore/guide/GuidePlan.h"

#include <gtest/gtest.h>

#include "TavrinCore/guide/GuideCountIn.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongPart.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

namespace {

SongPart part(const std::string& name, int64_t start, int64_t end,
              std::optional<std::string> spoken = std::nullopt) {
  SongPart p;
  p.name = name;
  p.startTick = start;
  p.endTick = end;
  p.spoken = std::move(spoken);
  return p;
}

TempoMap map(std::vector<MeterEvent> meters) {
  return TempoMap({{0, 120.0, std::nullopt, std::nullopt}}, std::move(meters));
}

}  // namespace

TEST(GuidePlan, CueTicksCountWholeBeatsBackThroughTheMeters) {
  const TempoMap fourFour;
  // 3/4 bar at index 1, then 4/4 again from index 2 (tick 3840 + 2880 = 6720).
  const TempoMap threeBefore = map({{0, {4, 4}}, {1, {3, 4}}, {2, {4, 4}}});
  const TempoMap eighths = map({{0, {7, 8}}});
  struct Case {
    const char* name;
    const TempoMap& map;
    int64_t boundary;
    GuideLead lead;
    int64_t expected;
  };
  const Case cases[] = {
      {"bar 5, one bar", fourFour, 15360, GuideLead::bar, 11520},
      {"bar 5, two bars", fourFour, 15360, GuideLead::twoBars, 7680},
      {"bar 5, half a bar", fourFour, 15360, GuideLead::halfBar, 13440},
      {"tick 0", fourFour, 0, GuideLead::bar, -1},
      {"inside the first bar", fourFour, 2000, GuideLead::halfBar, -1},
      {"negative counts as 0", fourFour, -50, GuideLead::bar, -1},
      {"two bars before bar 2 runs into the start", fourFour, 3840, GuideLead::twoBars, -1},
      {"one bar before bar 2", fourFour, 3840, GuideLead::bar, 0},
      {"3/4 bar before a 4/4 boundary", threeBefore, 6720, GuideLead::bar, 3840},
      {"3/4 half bar is two beats", threeBefore, 6720, GuideLead::halfBar, 4800},
      {"two bars across 3/4 and 4/4", threeBefore, 6720, GuideLead::twoBars, 0},
      {"beat 3 of a bar", fourFour, 17280, GuideLead::bar, 13440},
      {"inside a beat", fourFour, 17280 + 100, GuideLead::bar, 13440},
      {"7/8 half bar is four eighths", eighths, 2 * 3360, GuideLead::halfBar, 2 * 3360 - 4 * 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GuidePlan::cueTick(c.boundary, c.lead, c.map), c.expected);
  }
}

TEST(GuidePlan, MakesCuesAndWordsOfASong) {
  const TempoMap m;
  const std::vector<SongPart> parts = {
      part("Intro", 0, 15360),
      part("Verse", 15360, 30720, std::string("  ")),  // blank spoken: silent
      part("Chorus", 30720, 46080),
      part("Chorus", 46080, 53760),
      part("My Song", 53760, 61440),  // named like the title: no new word
      part(" Bridge\n", 61440, 69120),
      part("Late", 61440, 76800),  // starts with Bridge: one cue, Bridge's word
  };
  const auto plan =
      GuidePlan::make(m, parts, 92160, GuideLead::bar, std::string(" My Song "), std::nullopt);
  EXPECT_EQ(plan.words, (std::vector<std::string>{"My Song", "Intro", "Chorus", "Bridge", "Late"}));
  const std::vector<GuideCue> expected = {
      // Intro at tick 0: no bar before it, no cue.
      {11520, 15360, std::nullopt, false},
      {26880, 30720, "Chorus", false},
      {42240, 46080, "Chorus", false},
      {49920, 53760, "My Song", false},
      {57600, 61440, "Bridge", false},
      {65280, 69120, std::nullopt, false},  // Bridge ends, nothing starts
      {72960, 76800, std::nullopt, false},
      {88320, 92160, std::nullopt, true},
  };
  EXPECT_EQ(plan.cues, expected);

  // The end given wins; an end equal to a part end gives one song-end cue.
  const auto ended = GuidePlan::make(m, parts, 92160, GuideLead::bar, std::nullopt, 76800);
  EXPECT_EQ(ended.cues.back(), (GuideCue{72960, 76800, std::nullopt, true}));
  EXPECT_EQ(ended.words.front(), "Intro");
  // No end at all: no song-end cue. A title of blanks is no word.
  const auto open =
      GuidePlan::make(m, parts, std::nullopt, GuideLead::bar, std::string(" \n"), std::nullopt);
  for (const auto& c : open.cues) EXPECT_FALSE(c.isSongEnd);
  EXPECT_EQ(open.words.front(), "Intro");
}

TEST(GuidePlan, ReadsTheSongsMapPartsAndEnd) {
  Song song = Song::make(Uuid::random(), "Song", map({{0, {3, 4}}}));
  song.parts = {part("Verse", 0, 5760), part("Chorus", 5760, 11520)};
  song.endTick = 14400;
  const auto plan = GuidePlan::make(song, GuideLead::bar, std::string("Song"), std::nullopt);
  EXPECT_EQ(plan, GuidePlan::make(song.tempoMap, song.parts, song.endTick, GuideLead::bar,
                                  std::string("Song"), std::nullopt));
  EXPECT_EQ(plan.words, (std::vector<std::string>{"Song", "Verse", "Chorus"}));
  // 3/4 bars of 2880 ticks: each cue one bar before its boundary.
  const std::vector<GuideCue> expected = {{2880, 5760, "Chorus", false},
                                          {8640, 11520, std::nullopt, false},
                                          {11520, 14400, std::nullopt, true}};
  EXPECT_EQ(plan.cues, expected);
}

TEST(GuidePlan, CuesAreSortedByOnsetThenBoundary) {
  // A bar of 2/4 right before a boundary gives a later onset than the
  // boundary before it can have with one bar of lead in 4/4... ties sort by
  // boundary.
  const TempoMap m = map({{0, {4, 4}}, {2, {1, 4}}, {3, {4, 4}}});
  // Bar 3 (index 2) is one beat long: 7680 … 8640.
  const std::vector<SongPart> parts = {part("A", 7680, 8640), part("B", 8640, 12480)};
  const auto plan =
      GuidePlan::make(m, parts, std::nullopt, GuideLead::twoBars, std::nullopt, std::nullopt);
  for (size_t i = 1; i < plan.cues.size(); ++i) {
    const auto& a = plan.cues[i - 1];
    const auto& b = plan.cues[i];
    EXPECT_TRUE(a.onsetTick < b.onsetTick ||
                (a.onsetTick == b.onsetTick && a.boundaryTick < b.boundaryTick));
  }
}

TEST(GuideCountIn, SpeaksTheLastBarWholeAndEarlierBarsSparsely) {
  auto numbers = [](int of, int perBar) {
    std::vector<int> out;
    for (int b = 0; b < of; ++b) out.push_back(GuideCountIn::number(b, of, perBar).value_or(0));
    return out;
  };
  EXPECT_EQ(numbers(8, 4), (std::vector<int>{1, 0, 2, 0, 1, 2, 3, 4}));
  EXPECT_EQ(numbers(6, 3), (std::vector<int>{1, 0, 0, 1, 2, 3}));
  EXPECT_EQ(numbers(12, 6), (std::vector<int>{1, 0, 0, 2, 0, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(numbers(2, 2), (std::vector<int>{1, 2}));
  EXPECT_EQ(numbers(7, 7), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(numbers(3, 0), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(numbers(20, 20).back(), 20);
  EXPECT_FALSE(GuideCountIn::number(8, 8, 4));
  EXPECT_FALSE(GuideCountIn::number(-1, 8, 4));
}

TEST(GuideLead, RawValuesAndTitles) {
  struct Case {
    GuideLead lead;
    const char* raw;
    const char* title;
  };
  const Case cases[] = {{GuideLead::bar, "bar", "One bar ahead"},
                        {GuideLead::twoBars, "2bars", "Two bars ahead"},
                        {GuideLead::halfBar, "half", "Half a bar ahead"}};
  for (const auto& c : cases) {
    EXPECT_EQ(guideLead::rawValue(c.lead), c.raw);
    EXPECT_EQ(guideLead::title(c.lead), c.title);
    EXPECT_EQ(guideLead::fromRawValue(c.raw), c.lead);
  }
  for (const char* bad : {"Bar", "2 bars", "", "halfBar"})
    EXPECT_FALSE(guideLead::fromRawValue(bad));
  EXPECT_EQ(guideLead::allCases.front(), GuideLead::bar);
}

}  // namespace tavrin
