#include <gtest/gtest.h>

#include "engine/ShowRig.h"

namespace tavrin {
namespace {

// Next and previous song from a song whose entry was removed while it was
// loaded: the steps count from the entry that took its place.
TEST(EngineSetlist, StepsFromASongThatLeftTheSetlist) {
  struct Case {
    const char* name;
    std::optional<int> continuation;  // entry index; -1: an id not in the setlist
    bool before;
    int64_t afterNext;
    int64_t afterPrevious;
  };
  const Case cases[] = {
      {"continuation after it", 3, false, 3, 2},
      {"the last entry was removed", 2, true, 1, 2},
      {"no entry left", std::nullopt, false, 1, 1},
      {"continuation removed too", -1, false, 1, 1},
  };
  test::ShowRig rig(4, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool next : {true, false}) {
      rig.install(Song::make(Uuid::random(), "Playing"), 1);
      LeftSetlist note;
      if (c.continuation)
        note.continuation = *c.continuation < 0
                                ? Uuid::random()
                                : rig.setlist().entries[static_cast<size_t>(*c.continuation)].id;
      note.continuationIsBefore = c.before;
      rig.engine->context().current->leftSetlist = note;
      EXPECT_TRUE(rig.engine->setlist().currentSongLeftSetlist());
      if (next) {
        rig.engine->setlist().nextSong();
        EXPECT_EQ(rig.engine->songs().current()->entryIndex, c.afterNext);
      } else {
        rig.engine->setlist().previousSong();
        EXPECT_EQ(rig.engine->songs().current()->entryIndex, c.afterPrevious);
      }
    }
  }
}

// A retired song stays while the renderer still plays it or waits for its
// chain; it is released (dropped from the opened songs) on the first poll
// after that, and one that is current again only leaves the list.
TEST(EngineSetlist, RetiredSongsAreReleasedOnceTheRendererIsDone) {
  test::ShowRig rig(2, 2);
  rig.install(Song::make(Uuid::random(), "Playing"), 0);
  EngineContext& context = rig.engine->context();
  auto leaving = std::make_shared<LoadedSong>();
  leaving->program = std::make_shared<StemProgram>(int64_t{9001}, size_t{0});
  context.opened[9001] = leaving;
  context.retiredSongs.push_back(RetiredSong{leaving, 5, std::nullopt});
  context.retiredSongs.push_back(RetiredSong{context.current, 4, std::nullopt});
  const int64_t currentProgram = context.current->program->id;
  context.opened[currentProgram] = context.current;

  TransportStatus status;
  status.liveProgram = 9001;
  rig.engine->setlist().retireFinishedSongs(status);
  // The current song only leaves the list; the leaving one is still heard.
  ASSERT_EQ(context.retiredSongs.size(), 1u);
  EXPECT_EQ(context.retiredSongs[0].song, leaving);
  EXPECT_TRUE(context.opened.count(currentProgram));

  status.liveProgram = static_cast<int32_t>(currentProgram);
  status.pendingChainStageID = 5;
  rig.engine->setlist().retireFinishedSongs(status);
  EXPECT_EQ(context.retiredSongs.size(), 1u);
  EXPECT_TRUE(context.opened.count(9001));

  status.pendingChainStageID = -1;
  rig.engine->setlist().retireFinishedSongs(status);
  EXPECT_TRUE(context.retiredSongs.empty());
  EXPECT_FALSE(context.opened.count(9001));
  EXPECT_TRUE(context.opened.count(currentProgram));
}

}  // namespace
}  // namespace tavrin
