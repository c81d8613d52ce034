#include <gtest/gtest.h>

#include <fstream>

#include "TavrinCore/warp/WarpCache.h"
#include "engine/StageRig.h"

namespace tavrin {
namespace {

Song warpedSong() {
  Song song = Song::make(Uuid::random(), "Pulse");
  AudioFileRef audio;
  audio.path = "Stem.wav";
  audio.sampleRate = test::kRate;
  audio.frames = test::StageRig::songFrames;
  audio.channels = 2;
  song.tracks = {TrackNode::track(Track::make(Uuid::random(), "Stem", audio))};
  song.warp = Warp::make(1.1, 0);
  return song;
}

// Stands in for the render queue's work: the cache files of every render.
void fillCache(const Song& song, const std::filesystem::path& folder, double rate) {
  for (const auto& render : WarpPlan::make(song).renders(song)) {
    const auto file = WarpCache::url(folder / render.path, folder, rate, render.conform);
    ASSERT_TRUE(file);
    std::filesystem::create_directories(file->parent_path());
    // Real audio: loading a song opens the prepared files it plays.
    test::writePulseFile(
        *file, AudioContainer::wav, AudioSampleFormat::pcm24, rate, 2,
        static_cast<int64_t>(
            std::llround(static_cast<double>(test::StageRig::songFrames) * render.conform.ratio)),
        0);
  }
}

TEST(EngineWarp, ReadyRendersSwapInWhenTheSongIsSilentOrAtTheStop) {
  test::StageRig rig;
  const Song song = warpedSong();
  rig.install(song);
  const LoadedSong* before = rig.engine->songs().current();
  // Not in the cache yet, or reported for another folder: nothing.
  rig.engine->warp().warpPrepared(song.id, rig.dir.path());
  fillCache(song, rig.dir.path(), 48000);
  rig.engine->warp().warpPrepared(song.id, rig.dir.path() / "elsewhere");
  rig.engine->warp().warpPrepared(Uuid::random(), rig.dir.path());
  EXPECT_EQ(rig.engine->songs().current(), before);
  // Until its renders are ready the song plays through the live stretcher.
  EXPECT_TRUE(!before->plan || before->live);

  // Stopped: reopened at once with the plan it wants.
  rig.engine->warp().warpPrepared(song.id, rig.dir.path() / "." / "");
  const LoadedSong* reopened = rig.engine->songs().current();
  ASSERT_NE(reopened, before);
  ASSERT_TRUE(reopened->plan);
  EXPECT_EQ(*reopened->plan, WarpPlan::make(song));
  // The same plan again: nothing to do.
  rig.engine->warp().warpPrepared(song.id, rig.dir.path());
  EXPECT_EQ(rig.engine->songs().current(), reopened);

  // Playing (a count-in waiting counts too): the swap waits for the stop.
  rig.engine->context().current->plan.reset();
  rig.engine->transport().play(true);
  rig.engine->warp().warpPrepared(song.id, rig.dir.path());
  EXPECT_EQ(rig.engine->songs().current(), reopened);
  EXPECT_EQ(rig.engine->warp().warpSwapAtStop(), song.id);
  rig.render(2048);
  rig.engine->transport().stop();
  EXPECT_FALSE(rig.engine->warp().warpSwapAtStop());
  EXPECT_NE(rig.engine->songs().current(), reopened);
  EXPECT_TRUE(rig.engine->songs().current()->plan);
}

TEST(EngineWarp, AnIdentityPlanOrAMissingRenderSwapsNothing) {
  test::StageRig rig;
  Song song = warpedSong();
  song.warp.reset();
  rig.install(song);
  const LoadedSong* before = rig.engine->songs().current();
  rig.engine->warp().warpPrepared(song.id, rig.dir.path());
  EXPECT_EQ(rig.engine->songs().current(), before);
}

}  // namespace
}  // namespace tavrin
