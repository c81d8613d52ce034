#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/ShowRig.h"

namespace tavrin {
namespace {

int64_t underruns(StemStreamer& streamer) {
  int64_t total = 0;
  for (int s = 0; s < StemStreamer::setCount; ++s)
    for (const auto& ring : streamer.set(s).rings) total += ring->underrunFrames.load();
  return total;
}

// A seek every 37 ms of rendered time for a minute over 32 stereo stems: the
// render thread neither allocates nor locks, no ring runs dry, and every
// output sample is stem material: the next frame, or the target of a seek.
TEST(EngineSeekStress, SeeksEvery37MillisecondsForAMinute) {
  constexpr int kStems = 32;
  constexpr int64_t kFrames = 4 * 48000;
  test::ShowRig rig(0);
  const auto folder = rig.dir / "Stress";
  std::filesystem::create_directories(folder);
  for (int k = 0; k < kStems; ++k) {
    const std::string name = (k < 10 ? "Stem0" : "Stem") + std::to_string(k) + ".wav";
    test::writePulseFile(folder / name, AudioContainer::wav, AudioSampleFormat::pcm24, test::kRate,
                         2, kFrames, k);
  }
  Setlist setlist;
  SetlistEntry entry;
  entry.path = folder.string();
  entry.atEnd = SongEnd::keepPlaying();
  setlist.entries.push_back(entry);
  rig.engine->songs().setSetlist(setlist);
  rig.engine->songs().installSong(Song::make(Uuid::random(), "Stress"), folder, 0);
  // Only the first stem is heard, so that its samples can be decoded; the
  // others are read and mixed all the same.
  const LoadedSong& song = *rig.engine->songs().current();
  ASSERT_EQ(song.program->gains.size(), static_cast<size_t>(kStems));
  for (size_t i = 1; i < song.program->gains.size(); ++i) song.program->gains[i]->store(0.0f);
  rig.engine->songs().runStemReader();

  StemStreamer& streamer = *rig.engine->context().streamer;
  std::mt19937 random(37);
  std::uniform_int_distribution<int64_t> target(0, kFrames - 48000);
  std::set<int64_t> targets{0};
  rig.engine->transport().play(false);
  int64_t expected = 0;
  int64_t rendered = 0;
  int64_t nextSeek = 1776;  // 37 ms at 48 kHz
  while (rendered < 60 * 48000) {
    const auto out = rig.render(888, {888});
    for (const auto& sample : out) {
      ASSERT_EQ(sample.song, 0) << "output sample " << rendered;
      if (sample.frame != expected) {
        ASSERT_TRUE(targets.count(sample.frame)) << "output sample " << rendered;
      }
      expected = sample.frame + 1;
      ++rendered;
    }
    ASSERT_EQ(underruns(streamer), 0) << "output sample " << rendered;
    if (rendered >= nextSeek) {
      nextSeek += 1776;
      const int64_t frame = target(random);
      targets.insert(frame);
      rig.engine->transport().stageSeek(song, frame);
    }
  }
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
  EXPECT_GT(targets.size(), 1000u);
}

}  // namespace
}  // namespace tavrin
