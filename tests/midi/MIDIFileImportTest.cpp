#include "TavrinCore/midi/MIDIFileImport.h"

#include <gtest/gtest.h>

namespace tavrin {

namespace {

using E = MIDIFile::Event;
using TT = MIDIFileImport::TimedText;

MIDIFile fileOf(std::vector<E> events, int64_t ticksPerQuarter = 960) {
  MIDIFile f;
  f.ticksPerQuarter = ticksPerQuarter;
  f.trackCount = 1;
  f.events = std::move(events);
  return f;
}

E tempo(int64_t tick, int64_t micros) {
  return {tick, 0, MIDIFile::Tempo{micros}};
}
E signature(int64_t tick, int64_t n, int64_t d) {
  return {tick, 0, MIDIFile::TimeSignature{n, d}};
}

std::vector<std::pair<int64_t, double>> tempos(const MIDIFileImport& i) {
  std::vector<std::pair<int64_t, double>> out;
  for (const auto& t : i.tempoEvents) out.emplace_back(t.tick, t.bpm);
  return out;
}

std::vector<MeterEvent> meters(std::initializer_list<std::tuple<int64_t, int64_t, int64_t>> list) {
  std::vector<MeterEvent> out;
  for (auto [bar, n, d] : list) out.push_back({bar, Meter{n, d}});
  return out;
}

}  // namespace

TEST(MIDIFileImport, TickRounding) {
  struct Case {
    int64_t ticksPerQuarter, fileTick, systemTick;
  };
  const Case cases[] = {
      {480, 480, 960},
      {480, 1, 2},
      {96, 1, 10},
      {1920, 1, 1},
      {1920, 3, 2},
      {0, 1, 960},
      // Delta sums of a damaged file saturate instead of wrapping round.
      {1, std::numeric_limits<int64_t>::max() / 2, std::numeric_limits<int64_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticksPerQuarter);
    EXPECT_EQ(MIDIFileImport::systemTick(c.fileTick, c.ticksPerQuarter), c.systemTick);
  }
  MIDIFileImport far(fileOf({tempo(std::numeric_limits<int64_t>::max() / 2, 1000000)}, 1));
  EXPECT_THROW(far.tempoMap(1), TempoMap::ValidationError);
}

TEST(MIDIFileImport, Tempos) {
  struct Case {
    const char* name;
    std::vector<E> events;
    std::vector<std::pair<int64_t, double>> tempos;
    int64_t count;
  };
  const Case cases[] = {
      {"none", {}, {{0, 120.0}}, 0},
      {"500000", {tempo(0, 500000)}, {{0, 120.0}}, 1},
      {"limited to 999", {tempo(0, 60)}, {{0, 999.0}}, 1},
      {"slowest", {tempo(0, 16777215)}, {{0, 60'000'000.0 / 16777215.0}}, 1},
      {"equal runs collapse",
       {tempo(0, 500000), tempo(960, 500000), tempo(1920, 461538)},
       {{0, 120.0}, {1920, 60'000'000.0 / 461538.0}},
       3},
      {"only later", {tempo(10, 666667)}, {{0, 120.0}, {10, 60'000'000.0 / 666667.0}}, 1},
      {"later at the same tick wins", {tempo(0, 500000), tempo(0, 1000000)}, {{0, 60.0}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MIDIFileImport i(fileOf(c.events));
    EXPECT_EQ(tempos(i), c.tempos);
    EXPECT_EQ(i.fileTempoCount, c.count);
  }
  MIDIFileImport none(fileOf({}));
  EXPECT_EQ(none.bpmRange(), (std::pair{120.0, 120.0}));
  EXPECT_NO_THROW(none.tempoMap(1));
}

TEST(MIDIFileImport, Signatures) {
  struct Case {
    const char* name;
    std::vector<E> events;
    std::vector<MeterEvent> meters;
    int64_t moved, skipped;
  };
  const Case cases[] = {
      {"3/4 at 0 replaces 4/4", {signature(0, 3, 4)}, meters({{0, 3, 4}}), 0, 0},
      {"3/4 at bar 1", {signature(3840, 3, 4)}, meters({{0, 4, 4}, {1, 3, 4}}), 0, 0},
      {"3/4 inside bar 1 moves", {signature(4000, 3, 4)}, meters({{0, 4, 4}, {2, 3, 4}}), 1, 0},
      {"change and undo cancel",
       {signature(0, 4, 4), signature(15360, 6, 8), signature(15360, 4, 4)},
       meters({{0, 4, 4}}),
       0,
       0},
      {"numerator 0 skipped", {signature(0, 0, 4)}, meters({{0, 4, 4}}), 0, 1},
      {"numerator 100 skipped", {signature(0, 100, 4)}, meters({{0, 4, 4}}), 0, 1},
      {"same meter appends nothing", {signature(7680, 4, 4)}, meters({{0, 4, 4}}), 0, 0},
      {"bars counted in the meter before",
       {signature(0, 6, 8), signature(2880 * 2, 2, 4), signature(2880 * 2 + 1920 * 3, 4, 4)},
       meters({{0, 6, 8}, {2, 2, 4}, {5, 4, 4}}),
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MIDIFileImport i(fileOf(c.events));
    EXPECT_EQ(i.meterEvents, c.meters);
    EXPECT_EQ(i.movedSignatures, c.moved);
    EXPECT_EQ(i.skippedSignatures, c.skipped);
    EXPECT_EQ(i.fileSignatureCount, static_cast<int64_t>(c.events.size()));
    EXPECT_NO_THROW(i.tempoMap(1));
  }
}

TEST(MIDIFileImport, PartsFromMarkers) {
  MIDIFileImport i(fileOf({{0, 0, MIDIFile::Marker{"Intro"}},
                           {500, 0, MIDIFile::Marker{""}},
                           {7680, 0, MIDIFile::Marker{"Verse"}}}));
  TempoMap map = i.tempoMap(1);
  struct Case {
    int64_t endTick;
    std::vector<std::tuple<std::string, int64_t, int64_t>> parts;
  };
  const Case cases[] = {
      {20000, {{"Intro", 0, 7680}, {"Verse", 7680, 20000}}},
      {5000, {{"Intro", 0, 7680}, {"Verse", 7680, 11520}}},
  };
  for (const auto& c : cases) {
    std::vector<std::tuple<std::string, int64_t, int64_t>> got;
    for (const auto& p : i.parts(map, c.endTick)) got.emplace_back(p.name, p.startTick, p.endTick);
    EXPECT_EQ(got, c.parts);
  }
  MIDIFileImport same(fileOf({{0, 0, MIDIFile::Marker{"A"}}, {0, 0, MIDIFile::Marker{"B"}}}));
  auto parts = same.parts(map, 0);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].endTick, 60);
  EXPECT_NE(parts[0].id, parts[1].id);
}

TEST(MIDIFileImport, LyricLines) {
  struct Case {
    const char* name;
    std::vector<TT> syllables;
    std::vector<TT> lines;
  };
  const Case cases[] = {
      {"hyphen joins, own spaces",
       {{0, "Hel-"}, {240, "lo "}, {480, "world\r"}, {960, "Next"}},
       {{0, "Hello world"}, {960, "Next"}}},
      {"without the space",
       {{0, "Hel-"}, {240, "lo"}, {480, "world\r"}, {960, "Next"}},
       {{0, "Helloworld"}, {960, "Next"}}},
      {"a space alone adds nothing", {{0, "a"}, {10, " "}, {20, "b\n"}}, {{0, "ab"}}},
      {"unmarked lines",
       {{0, "  First line "}, {10, "   "}, {20, "Second"}},
       {{0, "First line"}, {20, "Second"}}},
      {"slashes and backslashes",
       {{0, "\\One "}, {5, "two"}, {10, "/Three  four"}, {15, "  "}},
       {{0, "One two"}, {10, "Three four"}}},
      {"CR LF ends once", {{0, "a\r\n"}, {5, "b"}}, {{0, "a"}, {5, "b"}}},
      {"trailing hyphen stays", {{0, "/wait-"}}, {{0, "wait-"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MIDIFileImport::lines(c.syllables), c.lines);
  }

  // A karaoke file keeps its words in text events.
  MIDIFileImport karaoke(fileOf({{0, 0, MIDIFile::Text{"@KMIDI KARAOKE FILE"}},
                                 {0, 0, MIDIFile::Text{"@TTitle"}},
                                 {960, 0, MIDIFile::Text{"\\Hap"}},
                                 {1200, 0, MIDIFile::Text{"py "}},
                                 {1440, 0, MIDIFile::Text{"day"}},
                                 {1920, 0, MIDIFile::Text{"/To "}},
                                 {2160, 0, MIDIFile::Text{"you"}}}));
  EXPECT_EQ(karaoke.lyricEvents, 5);
  EXPECT_EQ(karaoke.lyricLines, (std::vector<TT>{{960, "Happy day"}, {1920, "To you"}}));

  MIDIFileImport two(fileOf({{0, 0, MIDIFile::Lyric{"One"}},
                             {1920, 0, MIDIFile::Lyric{"Two"}},
                             {3000, 0, MIDIFile::Text{"@Knot karaoke when lyrics exist"}}}));
  EXPECT_EQ(two.lyricEvents, 2);
  TempoMap map = two.tempoMap(1);
  struct Regions {
    int64_t bars;
    int64_t lastEnd;
  };
  for (auto [bars, lastEnd] : {Regions{0, 5760}, Regions{2, 9600}}) {
    auto regions = two.lyricRegions(map, bars);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].endTick, 1920);
    EXPECT_EQ(regions[1].startTick, 1920);
    EXPECT_EQ(regions[1].endTick, lastEnd);
  }
}

TEST(MIDIFileImport, TrackNamesAndWarnings) {
  MIDIFile f = fileOf({{0, 0, MIDIFile::TrackName{"Drums"}},
                       {0, 2, MIDIFile::TrackName{""}},
                       {0, 3, MIDIFile::TrackName{"Bass"}},
                       {5, 2, MIDIFile::TrackName{"Late"}}});
  f.warnings = {"w"};
  MIDIFileImport i(f);
  EXPECT_EQ(i.trackNames, (std::vector<std::string>{"Drums", "Bass"}));
  EXPECT_EQ(i.warnings, f.warnings);
}

}  // namespace tavrin
