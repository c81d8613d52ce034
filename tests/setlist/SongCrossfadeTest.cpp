#include <gtest/gtest.h>

#include "Fixtures.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/setlist/SongCrossfade.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using L = CrossfadeLength;
using SongCrossfade::Plan;
constexpr double kRate = 48000;

SongPart part(const char* name, int64_t start) {
  return SongPart{Uuid::random(), name, start, start + 3840, {}, {}};
}

TEST(SongCrossfade, PlansAtTheSongEnd) {
  const TempoMap map;  // 120 BPM, 4/4: 96,000 frames a bar
  const std::vector<SongPart> parts = {part("Verse", 0), part("Outro", 3840 * 30)};
  struct Case {
    const char* name;
    int64_t end;
    std::optional<L> length;
    std::optional<int64_t> position;
    std::optional<Plan> plan;
  };
  const Case cases[] = {
      {"ends on a bar line", 3072000, L::bars(4), std::nullopt, Plan{2688000, 3072000}},
      {"ends inside a bar", 3120000, L::bars(4), std::nullopt, Plan{2784000, 3072000 + 48000}},
      {"more bars than the song", 96000, L::bars(8), std::nullopt, Plan{0, 96000}},
      {"two beats", 3072000, L::beats(2), std::nullopt, Plan{3024000, 3072000}},
      {"beats inside a beat", 3072000 + 12000, L::beats(1), std::nullopt, Plan{3072000, 3084000}},
      {"from a part", 3072000, L::fromPart(" OUTRO "), std::nullopt, Plan{2880000, 3072000}},
      {"playhead before the start", 3072000, L::bars(4), 2000000, Plan{2688000, 3072000}},
      {"playhead past the start", 3072000, L::bars(4), 2700000, Plan{2784000, 3072000}},
      {"playhead in the last bar", 3072000, L::bars(4), 3000000, std::nullopt},
      {"missing part", 3072000, L::fromPart("Bridge"), std::nullopt, std::nullopt},
      {"no length", 3072000, std::nullopt, std::nullopt, std::nullopt},
      {"no end", 0, L::bars(4), std::nullopt, std::nullopt},
      {"no bars", 3072000, L::bars(0), std::nullopt, std::nullopt},
      {"part at the end", 2880000, L::fromPart("Outro"), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SongCrossfade::plan(c.end, c.length, map, kRate, parts, c.position), c.plan);
  }
  EXPECT_EQ(SongCrossfade::plan(3072000, L::bars(4), map, 0, parts, std::nullopt), std::nullopt);
  EXPECT_EQ(Plan({2688000, 3072000}).span(), 384000);
}

TEST(SongCrossfade, LaunchSpansAndBarLines) {
  const TempoMap map;
  const int64_t beat = 24000;
  const int64_t bar = 96000;
  struct Case {
    const char* name;
    int64_t fire;
    int64_t end;
    std::optional<L> length;
    int64_t span;
  };
  const Case cases[] = {
      {"two bars from 1.5 beats in", bar + beat * 3 / 2, bar * 10, L::bars(2), 2 * bar},
      {"capped at the end", bar + beat * 3 / 2, bar * 2, L::bars(2), bar - beat * 3 / 2},
      {"one beat mid-beat", bar + beat / 2, bar * 10, L::beats(1), beat / 2},
      {"three beats on a line", bar, bar * 10, L::beats(3), 3 * beat},
      {"from a part", bar, bar * 3, L::fromPart("Outro"), 2 * bar},
      {"no length", bar, bar * 3, std::nullopt, 0},
      {"end before fire", bar * 3, bar, L::bars(1), 0},
      {"no bars", bar, bar * 3, L::bars(0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SongCrossfade::launchSpan(c.fire, c.end, c.length, map, kRate), c.span);
  }
  EXPECT_EQ(SongCrossfade::barLineAtOrBefore(0, map, kRate), 0);
  EXPECT_EQ(SongCrossfade::barLineAtOrBefore(bar * 3, map, kRate), bar * 3);
  EXPECT_EQ(SongCrossfade::barLineAtOrBefore(bar * 3 - 1, map, kRate), bar * 2);
  EXPECT_EQ(SongCrossfade::barLineAfter(bar * 3, map, kRate), bar * 4);
  EXPECT_EQ(SongCrossfade::barLineAfter(-50, map, kRate), 0);
  EXPECT_EQ(SongCrossfade::barLineAfter(bar / 2, map, kRate), bar);
}

TEST(SongCrossfade, PartsByNameAndGains) {
  const std::vector<SongPart> parts = {part("Outro", 7680), part("Intro", 0), part("outro", 3840)};
  EXPECT_EQ(SongCrossfade::part("  outro ", parts)->startTick, 3840);
  EXPECT_EQ(SongCrossfade::part("bridge", parts), std::nullopt);
  struct Case {
    double t, out, in;
  };
  const Case cases[] = {{0, 1, 0},  {0.5, 0.70710678, 0.70710678}, {1, 0, 1}, {2, 0, 1},
                        {-1, 1, 0}, {std::nan(""), 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const auto g = SongCrossfade::gains(c.t);
    EXPECT_NEAR(g.out, c.out, 1e-6);
    EXPECT_NEAR(g.in, c.in, 1e-6);
  }
  EXPECT_EQ(CrossfadeFader::launchTravel, 0.1);
  EXPECT_EQ(CrossfadeFader::launchGrace, 1.5);
}

TEST(SongCrossfade, EndTempoRatioBackBarAndKeyMove) {
  Song a = Song::make(Uuid::random(), "A",
                      TempoMap({{0, 120, std::nullopt, std::nullopt}, {3840, 90, 130.0, 3840}},
                               {{0, Meter{4, 4}}}));
  a.endTick = 3840 * 3;
  EXPECT_NEAR(SongCrossfade::endTempo(a), 130, 1e-9);
  a.warp = Warp::make(1.1, 0);
  EXPECT_NEAR(SongCrossfade::endRatio(a, TempoMatch::make(1.1, std::nullopt)), 1.21, 1e-12);
  // With a way back, the ratio the matched song plays at its end: its own.
  EXPECT_NEAR(SongCrossfade::endRatio(a, TempoMatch::make(1.1, TempoMatch::Back{0, 1})), 1.1, 1e-9);

  const Song b = Song::make(Uuid::random(), "B",
                            TempoMap({{0, 100, std::nullopt, std::nullopt}}, {{0, Meter{4, 4}}}));
  EXPECT_EQ(SongCrossfade::backStartBar(4, b, 1.2), 2);
  EXPECT_EQ(SongCrossfade::backStartBar(0.001, b, 1.2), 0);
  EXPECT_EQ(SongCrossfade::backStartBar(2.4, b, 1.0), 1);

  auto keyed = [](const char* key, int64_t semitones) {
    Song s = Song::make(Uuid::random(), key);
    s.key = key;
    if (semitones != 0) s.warp = Warp::make(1, semitones);
    return s;
  };
  EXPECT_EQ(SongCrossfade::keyMove(keyed("Am", 2), 0, keyed("C", 0)), 2);
  EXPECT_EQ(SongCrossfade::keyMove(keyed("C", 0), 0, keyed("F#", 0)), 6);
  EXPECT_EQ(SongCrossfade::keyMove(keyed("C", 0), 3, keyed("C", 0)), 3);
  // Kept within the warp's twelve semitones.
  EXPECT_EQ(SongCrossfade::keyMove(keyed("F#", 0), 0, keyed("C", 10)), -4);
  EXPECT_EQ(SongCrossfade::keyMove(keyed("C#", 0), 0, keyed("C", 10)), -9);  // not +3: 13
  EXPECT_EQ(SongCrossfade::keyMove(keyed("C", 0), 0, keyed("Eb", -12)), 9);  // not −3: −15
  EXPECT_EQ(SongCrossfade::keyMove(keyed("X", 0), 0, keyed("C", 0)), std::nullopt);
  EXPECT_EQ(SongCrossfade::keyMove(Song::make(Uuid::random(), "none"), 0, keyed("C", 0)),
            std::nullopt);
}

// The show folder on disk: its setlist file and each entry's song file.
struct Show {
  Setlist setlist;
  std::vector<Song> songs;
  SongCrossfade::SongOf songOf() const {
    return [this](size_t i) { return i < songs.size() ? &songs[i] : nullptr; };
  }
};

Show readShow(const fs::path& folder) {
  Show show;
  show.setlist = SetlistFile::load(folder / "show.setlist.json");
  for (const auto& e : show.setlist.entries)
    show.songs.push_back(SongFile::load(e.url(folder) / "song.zuvoror"));
  return show;
}

TEST(SongCrossfade, ChainMatchFromAShowFolder) {
  const Show show = readShow(test::fixture("chain-show"));
  ASSERT_EQ(show.songs.size(), 2u);
  const TempoMatch m = SongCrossfade::match(1, show.setlist, show.songOf());
  EXPECT_NEAR(m.factor, 1.2, 1e-12);
  ASSERT_TRUE(m.back);
  EXPECT_EQ(*m.back, (TempoMatch::Back{2, 8}));
  EXPECT_EQ(m.keyCarry, 2);
  EXPECT_EQ(m.stage, std::nullopt);
  EXPECT_NEAR(SongCrossfade::matchFactor(1, show.setlist, show.songOf()), 1.2, 1e-12);
  EXPECT_EQ(SongCrossfade::match(0, show.setlist, show.songOf()), TempoMatch::none());
  // A song that is not loaded matches as none.
  EXPECT_EQ(SongCrossfade::match(1, show.setlist, [](size_t) -> const Song* { return nullptr; }),
            TempoMatch::none());

  // Chained on: a third song follows the second, which now plays matched.
  Show three = show;
  three.setlist.entries[1].atEnd = SongEnd::continueIntoNext();
  three.setlist.entries[1].matchTempo = true;
  three.setlist.entries[1].matchKey = true;
  SetlistEntry third = three.setlist.entries[1];
  third.id = Uuid::random();
  third.path = "Songs/Third";
  third.atEnd = SongEnd::stop();
  three.setlist.entries.push_back(third);
  three.songs[1].endTick = 3840 * 16;  // long enough to be back at its tempo
  three.songs.push_back(three.songs[1]);
  const TempoMatch m3 = SongCrossfade::match(2, three.setlist, three.songOf());
  // The second song ends back at its own tempo: 100 into 100.
  EXPECT_NEAR(m3.factor, 1.0, 1e-9);
  EXPECT_EQ(m3.keyCarry, 2);
  SongCrossfade::Matcher matcher(three.setlist, three.songOf());
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(matcher.match(i), SongCrossfade::match(i, three.setlist, three.songOf()));
}

TEST(SongCrossfade, LoopsInTheChainEndWithoutAMatch) {
  Show show = readShow(test::fixture("chain-show"));
  // The second song continues back into the first: a loop of two entries.
  auto& e = show.setlist.entries;
  e[1].atEnd = SongEnd::continueInto(e[0].id);
  e[1].matchTempo = true;
  e[1].matchKey = true;
  // Both songs at one tempo and key: the match where the loop closes is none,
  // and so is every match along it.
  show.songs[1].tempoMap = show.songs[0].tempoMap;
  show.songs[1].key = show.songs[0].key;
  show.songs[1].warp = show.songs[0].warp;
  show.songs[0].endTick = show.songs[1].endTick;
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(SongCrossfade::match(i, show.setlist, show.songOf()), TempoMatch::none());
  }
  // An entry continuing into itself, or into an entry of the same song, is
  // no link at all.
  e[1].atEnd = SongEnd::continueInto(e[1].id);
  e[0].atEnd = SongEnd::stop();
  EXPECT_EQ(SongCrossfade::match(1, show.setlist, show.songOf()), TempoMatch::none());
  e[0].atEnd = SongEnd::continueInto(e[1].id);
  e[1].path = e[0].path;
  EXPECT_EQ(SongCrossfade::match(1, show.setlist, show.songOf()), TempoMatch::none());
}

}  // namespace
}  // namespace tavrin
