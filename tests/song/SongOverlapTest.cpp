#include <gtest/gtest.h>

#include "TavrinCore/song/Song.h"

namespace tavrin {
namespace {

TEST(SongOverlap, TheSongAsItPlays) {
  Song song = Song::make(Uuid::random(), "Song");
  song.endTick = 3840 * 32;  // 64 s at 120 BPM
  song.setParts({SongPart{Uuid::random(), "Outro", 3840 * 30, 3840 * 32, {}, {}}});
  EXPECT_EQ(song.crossfadeOverlap(std::nullopt), 0);
  EXPECT_NEAR(song.crossfadeOverlap(CrossfadeLength::bars(4)), 8, 1e-9);
  EXPECT_NEAR(song.crossfadeOverlap(CrossfadeLength::fromPart(" outro")), 4, 1e-9);

  // Played 1.25 times as fast, the same four bars last 6.4 s.
  song.warp = Warp::make(1.25, 0);
  EXPECT_NEAR(song.crossfadeOverlap(CrossfadeLength::bars(4)), 6.4, 1e-6);

  const TimecodePlan::SongFacts facts = song.timecodeFacts();
  EXPECT_NEAR(facts.seconds, 51.2, 1e-9);
  EXPECT_EQ(facts.own, song.timecode);
  ASSERT_EQ(facts.parts.size(), 1u);
  EXPECT_EQ(facts.parts[0].name, "Outro");
  EXPECT_EQ(facts.overlapSeconds, 0);

  song.countInBars = 2;  // 8 beats at 120 BPM, played 1.25 times as fast
  EXPECT_NEAR(song.countInSeconds(), 4, 1e-12);
  EXPECT_NEAR(song.timecodeFacts().countInSeconds, 3.2, 1e-12);
}

}  // namespace
}  // namespace tavrin
