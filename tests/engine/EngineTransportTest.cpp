#include <gtest/gtest.h>

#include "engine/ShowRig.h"

namespace tavrin {
namespace {

using test::kBarFrames;
using test::kBarTicks;

// Intro 1-2, Chorus 3-4, Verse 5-6, Outro 7-8.
Song fourParts() {
  Song song = Song::make(Uuid::random(), "Parts");
  song.parts = {test::part("Intro", 1, 2), test::part("Chorus", 3, 4), test::part("Verse", 5, 6),
                test::part("Outro", 7, 8)};
  return song;
}

int64_t frameOfTick(int64_t tick) {
  return tick * 25;  // 120 BPM at 48 kHz: 960 ticks are 24,000 frames
}

// Next and previous part from where the playhead stands (stopped: the seek
// moves at once), with the one-beat grace of "previous".
TEST(EngineTransport, PartsNavigation) {
  enum class Move { next, previous };
  struct Case {
    const char* name;
    int64_t at;  // tick
    Move move;
    int64_t lands;  // tick
  };
  const int64_t chorus = 2 * kBarTicks;
  const Case cases[] = {
      {"on a part's start, next goes to the following part", chorus, Move::next, 4 * kBarTicks},
      {"half a beat in, previous goes to the part before", chorus + 480, Move::previous, 0},
      {"two beats in, previous goes back to the part's start", chorus + 1920, Move::previous,
       chorus},
      {"in the last part, next does nothing", 7 * kBarTicks, Move::next, 7 * kBarTicks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ShowRig rig;
    rig.install(fourParts());
    rig.engine->transport().seek(c.at);
    if (c.move == Move::next) {
      rig.engine->transport().nextPart();
    } else {
      rig.engine->transport().previousPart();
    }
    EXPECT_EQ(rig.engine->transport().currentSongFrame(), frameOfTick(c.lands));
  }
  test::ShowRig rig;
  rig.install(fourParts());
  EXPECT_EQ(rig.engine->transport().currentPart()->name, "Intro");
  rig.engine->transport().seek(chorus);
  EXPECT_EQ(rig.engine->transport().currentPart()->name, "Chorus");
  rig.engine->transport().jumpToPart(int64_t{-1});
  rig.engine->transport().jumpToPart(int64_t{4});
  rig.engine->transport().jumpToPart(Uuid::random());
  EXPECT_EQ(rig.engine->transport().currentSongFrame(), frameOfTick(chorus));
}

// An endless vamp follows a jump to another part; a counted one stays.
TEST(EngineTransport, EndlessVampFollowsAPartJump) {
  for (const std::optional<int64_t> count : {std::optional<int64_t>(), std::optional<int64_t>(4)}) {
    test::ShowRig rig;
    const Song song = fourParts();
    rig.install(song);
    rig.engine->loops().setVamp(song.parts[2].id, count, false);
    rig.engine->transport().jumpToPart(song.parts[1].id);
    EXPECT_EQ(rig.logHas("Vamp moved to 'Chorus'"), !count);
    EXPECT_EQ(rig.engine->state().vampPartID, count ? song.parts[2].id : song.parts[1].id);
    EXPECT_EQ(rig.engine->transport().currentSongFrame(), 2 * kBarFrames);
  }
}

}  // namespace
}  // namespace tavrin
