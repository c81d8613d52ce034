#include <gtest/gtest.h>

#include <random>

#include "engine/ShowRig.h"

namespace tavrin {
namespace {

using test::Decoded;
using test::kBarFrames;
using test::kBarTicks;

// A stretch of output that plays song `song` from `frame` on, `length` long
// (song -1: silence).
struct Run {
  int song;
  int64_t frame;
  int64_t length;
};

void expectRuns(const std::vector<Decoded>& out, const std::vector<Run>& runs) {
  size_t at = 0;
  for (const Run& run : runs) {
    for (int64_t i = 0; i < run.length; ++i, ++at) {
      ASSERT_LT(at, out.size());
      const Decoded want = run.song < 0 ? Decoded{} : Decoded{run.song, run.frame + i};
      ASSERT_EQ(out[at].song, want.song) << "output sample " << at;
      ASSERT_EQ(out[at].frame, want.frame) << "output sample " << at;
    }
  }
}

std::vector<int64_t> randomSizes(uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int64_t> size(1, 4000);
  std::vector<int64_t> sizes;
  for (int i = 0; i < 97; ++i) sizes.push_back(size(random));
  return sizes;
}

// Intro 1-2, Chorus 3-4, Verse 5-6, Outro 7-8.
Song fourParts() {
  Song song = Song::make(Uuid::random(), "Parts");
  song.parts = {test::part("Intro", 1, 2), test::part("Chorus", 3, 4), test::part("Verse", 5, 6),
                test::part("Outro", 7, 8)};
  return song;
}

// Verse's end goes back to Chorus: the first frame after Verse's end frame is
// Chorus's first frame, whatever the host's buffer sizes; Verse's end does not
// fire again on the second pass, and the song stops at its end.
TEST(EngineArming, PartEndJumpsSampleExactly) {
  for (uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    test::ShowRig rig;
    Song song = fourParts();
    song.parts[2].atEnd = PartEnd::goToPart(song.parts[1].id);
    rig.install(song);
    EXPECT_TRUE(rig.logHas("Armed: end of 'Verse' to 'Chorus' (00:12.000)"));
    EXPECT_EQ(rig.engine->state().armedPartEndID, song.parts[2].id);
    rig.engine->transport().play(false);
    const auto out = rig.render(6 * kBarFrames + 6 * kBarFrames + 4096, randomSizes(seed));
    EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
    expectRuns(out, {{0, 0, 6 * kBarFrames}, {0, 2 * kBarFrames, 6 * kBarFrames}, {-1, 0, 4096}});
    EXPECT_TRUE(
        rig.logHas("Part end: end of 'Verse' to 'Chorus' (00:12.000) fired on sample 576000"));
    EXPECT_EQ(rig.engine->state().partEndsFired, 1);
    EXPECT_EQ(rig.engine->state().songEndsReached, 1);
    EXPECT_FALSE(rig.engine->state().isPlaying);
  }
}

// A vamp of three plays on Chorus loops back twice, logs each loop, and ends
// itself once the playhead runs on past the part.
TEST(EngineArming, VampPlaysThePartExactlyThreeTimes) {
  test::ShowRig rig;
  const Song song = fourParts();
  rig.install(song);
  rig.engine->loops().setVamp(song.parts[1].id, 3, false);
  EXPECT_TRUE(rig.logHas("Vamp on: 'Chorus' 3×"));
  EXPECT_TRUE(rig.logHas("Armed: loop 'Chorus' (play 1 of 3) at 00:08.000"));
  rig.engine->transport().play(false);
  const auto out = rig.render(12 * kBarFrames + 4096, randomSizes(7));
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
  expectRuns(out, {{0, 0, 4 * kBarFrames},
                   {0, 2 * kBarFrames, 2 * kBarFrames},
                   {0, 2 * kBarFrames, 6 * kBarFrames},
                   {-1, 0, 4096}});
  EXPECT_TRUE(rig.logHas("Vamp: looped 'Chorus' (loop 1, ×3 in all) on sample 384000"));
  EXPECT_TRUE(rig.logHas("Vamp: looped 'Chorus' (loop 2, ×3 in all) on sample 576000"));
  EXPECT_TRUE(rig.logHas("Vamp done: 3 plays"));
  EXPECT_TRUE(rig.logHas("Vamp off"));
  EXPECT_FALSE(rig.engine->loops().vampOn());
}

// A repeat from a marker becomes the repeat in force when its first loop
// fires; an endless vamp shows "∞".
TEST(EngineArming, RepeatMarkerIsAdoptedWhenItLoops) {
  test::ShowRig rig;
  Song song = fourParts();
  ActionMarker marker;
  marker.id = Uuid::random();
  marker.tick = kBarTicks / 2;
  marker.action.value = MarkerAction::RepeatBars{2, 2, 2};
  song.markers.push_back(marker);
  rig.install(song);
  EXPECT_TRUE(rig.logHas("Armed: loop the repeat (play 1 of 2) at 00:04.000"));
  rig.engine->transport().play(false);
  const auto out = rig.render(5 * kBarFrames, {1024});
  expectRuns(out, {{0, 0, 2 * kBarFrames}, {0, kBarFrames, 3 * kBarFrames}});
  EXPECT_TRUE(rig.logHas("Vamp: looped the repeat (loop 1, ×2 in all) on sample 192000"));
  EXPECT_TRUE(rig.logHas("Repeat done: 2 plays"));
  EXPECT_EQ(rig.engine->state().repeatRange, std::nullopt);
}

// Seeks while playing fire on the launch grid and land exactly; a cancelled
// jump leaves nothing in the output.
TEST(EngineArming, SeekOnTheBarLineAndCancelledJump) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    test::ShowRig rig(1, 12);
    rig.install(Song::make(Uuid::random(), "Long"));
    rig.engine->settings().setQuantization(Quantization::bar());
    rig.engine->transport().play(false);
    auto out = rig.render(30000, {512});
    rig.engine->transport().seek(9, 1);
    if (cancel) {
      EXPECT_TRUE(rig.engine->transport().cancelJump());
      EXPECT_TRUE(rig.logHas("Jump cancelled"));
    }
    const auto more = rig.render(2 * kBarFrames - 30000, {700});
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
    if (cancel) {
      expectRuns(out, {{0, 0, 2 * kBarFrames}});
    } else {
      expectRuns(out, {{0, 0, kBarFrames}, {0, 8 * kBarFrames, kBarFrames}});
    }
  }
  // Nothing waits: nothing to cancel, nothing logged.
  test::ShowRig idle;
  idle.install(Song::make(Uuid::random(), "Idle"));
  EXPECT_FALSE(idle.engine->transport().cancelJump());
  EXPECT_FALSE(idle.logHas("Jump cancelled"));
}

// Seeks from out-of-range input land at the song's start or saturate.
TEST(EngineArming, SeeksFromExtremeInputStayInRange) {
  test::ShowRig rig;
  rig.install(Song::make(Uuid::random(), "Edges"));
  const std::pair<int64_t, int64_t> bars[] = {
      {INT64_MIN, INT64_MIN}, {0, 0}, {-5, 3}, {INT64_MAX, INT64_MAX}};
  for (const auto& [bar, beat] : bars) {
    rig.engine->transport().seek(bar, beat);
    EXPECT_GE(rig.engine->transport().currentSongFrame(), 0) << bar;
  }
  rig.engine->transport().seek(int64_t{-100});
  EXPECT_EQ(rig.engine->transport().currentSongFrame(), 0);
  rig.engine->transport().seekToSeconds(-3.0);
  EXPECT_EQ(rig.engine->transport().currentSongFrame(), 0);
}

// What a stop at an armed event leads to, over a three-entry show of
// two-bar songs.
TEST(EngineArming, StopOutcomes) {
  struct Case {
    const char* name;
    SongEnd atEnd;  // entry 1's song end (a stopThenSong aims at entry 3)
    bool marker;    // a stopGoToBar(1, 3) marker on bar 2
    std::vector<std::string> lines;
    int64_t entry;  // the current entry afterwards
    int64_t frame;  // where it stands
  };
  const Uuid third = Uuid::random();
  const Case cases[] = {
      {"stop goes to the next entry",
       SongEnd::stop(),
       false,
       {"Song end: stopped at 00:04.000"},
       1,
       0},
      {"stopHere parks at the top",
       SongEnd::stopHere(),
       false,
       {"Song end: stopped at 00:04.000", "Song end: parked at the song's top"},
       0,
       0},
      {"stopThenSong locates to its entry",
       SongEnd::stopThenSong(third),
       false,
       {"Armed: stop at the song end, then 'Song 3' (00:04.000)",
        "Song end: locating to 'Song 3', stopped"},
       2,
       0},
      {"a marker locates to bar and beat",
       SongEnd::stop(),
       true,
       {"Armed: action stop goto bar 1.3 at 00:02.000", "Marker: stopped at 00:02.000",
        "Marker: locating to bar 1.3, stopped"},
       0,
       kBarFrames / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ShowRig rig(3, 2);
    Setlist setlist = rig.setlist();
    setlist.entries[2].id = third;
    setlist.entries[0].atEnd = c.atEnd;
    rig.engine->songs().setSetlist(setlist);
    Song song = Song::make(Uuid::random(), "First");
    if (c.marker) {
      ActionMarker marker;
      marker.id = Uuid::random();
      marker.tick = kBarTicks;
      marker.action.value = MarkerAction::StopGoToBar{1, 3};
      song.markers.push_back(marker);
    }
    rig.install(song);
    rig.engine->transport().play(false);
    rig.render(3 * kBarFrames, {2048});
    rig.render(4096, {512});
    EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
    for (const auto& line : c.lines) EXPECT_TRUE(rig.logHas(line)) << line;
    EXPECT_FALSE(rig.engine->state().isPlaying);
    ASSERT_TRUE(rig.engine->songs().current());
    EXPECT_EQ(rig.engine->songs().current()->entryIndex, c.entry);
    EXPECT_EQ(rig.engine->transport().currentSongFrame(), c.frame);
  }
}

// A third entry whose folder is missing is logged; the song on stage stays.
TEST(EngineArming, MissingFolderOfAnEntryIsLogged) {
  test::ShowRig rig(3, 2);
  rig.install(Song::make(Uuid::random(), "First"));
  std::filesystem::remove_all(rig.folders[2]);
  rig.engine->setlist().selectEntry(2);
  EXPECT_TRUE(rig.logStartsWith("Cannot go to setlist entry 3: "));
  EXPECT_EQ(rig.engine->songs().current()->entryIndex, 0);
  rig.engine->setlist().selectEntry(1);
  EXPECT_EQ(rig.engine->songs().current()->entryIndex, 1);
  // Out of range: nothing at all.
  const size_t lines = rig.engine->log().size();
  rig.engine->setlist().selectEntry(7);
  rig.engine->setlist().selectEntry(-1);
  EXPECT_EQ(rig.engine->log().size(), lines);
}

// The entry a stop or a song end leads to.
TEST(EngineArming, EntryAfter) {
  Setlist setlist;
  for (const char* path : {"a", "b", "a", "c"}) {
    SetlistEntry entry;
    entry.path = path;
    setlist.entries.push_back(entry);
  }
  const auto& e = setlist.entries;
  const std::optional<Setlist> show = setlist;
  using A = EngineArming;
  EXPECT_EQ(A::entryAfter(e[1].id, setlist, 0), 1);
  EXPECT_EQ(A::entryAfter(e[2].id, setlist, 0), std::nullopt);  // the same song
  EXPECT_EQ(A::entryAfter(e[0].id, setlist, 0), std::nullopt);  // the entry itself
  EXPECT_EQ(A::entryAfter(e[2].id, setlist, std::nullopt), 2);
  EXPECT_EQ(A::entryAfter(Uuid::random(), setlist, 0), std::nullopt);
  EXPECT_EQ(A::entryAfter(PartEnd::stopThenNext(), show, 2), 3);
  EXPECT_EQ(A::entryAfter(PartEnd::stopThenNext(), show, 3), std::nullopt);
  EXPECT_EQ(A::entryAfter(PartEnd::nextSong(), show, 0), std::nullopt);
  EXPECT_EQ(A::entryAfter(PartEnd::stopThenSong(e[3].id), std::nullopt, 0), std::nullopt);
  EXPECT_EQ(A::entryAfter(SongEnd::continueIntoNext(), show, 3), std::nullopt);
  EXPECT_EQ(A::entryAfter(SongEnd::continueIntoNext(), show, 1), 2);
  EXPECT_EQ(A::entryAfter(SongEnd::continueInto(e[3].id), show, std::nullopt), std::nullopt);
  EXPECT_EQ(A::entryAfter(SongEnd::stop(), show, 1), std::nullopt);
}

// Labels of events the show itself does not arm in the cases above.
TEST(EngineArming, Labels) {
  test::ShowRig rig(2, 2);
  Song song = fourParts();
  song.parts[0].atEnd = PartEnd::stopThenSong(Uuid::random());
  rig.install(song);
  const EngineArming& arming = rig.engine->arming();
  ArmedEvent crossfade;
  crossfade.frame = 96000;
  crossfade.retire = 48000;
  crossfade.targetProgram = 5;
  ArmedEvent gapless = crossfade;
  gapless.retire = 0;
  ArmedEvent stopThen;
  stopThen.kind = ArmedEvent::PartEndKind{song.parts[0].id};
  stopThen.frame = 192000;
  stopThen.stop = true;
  stopThen.thenEntry = 9;
  ArmedEvent cycle;
  cycle.kind = ArmedEvent::CycleKind{};
  cycle.frame = 48000 * 61 + 48;
  ArmedEvent endless;
  endless.kind = LoopSource{song.parts[1].id, 0, 1, std::nullopt};
  ArmedEvent missing;
  missing.kind = ArmedEvent::MarkerKind{Uuid::random()};
  const std::pair<ArmedEvent, const char*> cases[] = {
      {crossfade, "crossfade into '?' from 00:02.000 to the song end (00:03.000)"},
      {gapless, "gapless into '?' at the song end (00:02.000)"},
      {stopThen, "stop at the end of 'Intro' (00:04.000)"},
      {cycle, "cycle back at 01:01.001"},
      {endless, "loop 'Chorus' at 00:00.000"},
      {missing, "action ? at 00:00.000"},
  };
  for (const auto& [event, label] : cases) EXPECT_EQ(arming.describeArmedEvent(event), label);
}

}  // namespace
}  // namespace tavrin
