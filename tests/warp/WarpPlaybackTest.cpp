// A warped song's rendered files played as a stem program: every region
// sounds at its played place, reading its rendered file at its played offset,
// frame for frame.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "TavrinCore/placement/RegionPlan.h"
#include "TavrinCore/platform/audiodevice/OfflineRender.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/timebase/TimeMath.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "TavrinCore/warp/WarpCache.h"
#include "TavrinCore/warp/render/WarpRenderQueue.h"
#include "support/TempDir.h"
#include "transport/RendererRig.h"
#include "transport/StemFiles.h"
#include "warp/RenderSupport.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::kRate;

constexpr int64_t kFire = 4800;
constexpr uint32_t kChannels = 2;
constexpr double kRatio = 1.25;

AudioRegion region(double start, double end, double offset,
                   std::optional<AudioFileRef> file = std::nullopt) {
  AudioRegion r;
  r.id = Uuid::random();
  r.startSeconds = start;
  r.endSeconds = end;
  r.fileOffsetSeconds = offset;
  r.file = std::move(file);
  return r;
}

TEST(WarpPlayback, EveryRegionPlaysItsRenderAtItsPlayedPlace) {
  test::TempDir dir;
  test::writePulseFile(dir / "Keys.wav", AudioContainer::wav, AudioSampleFormat::pcm24, kRate, 2,
                       480000, 1);
  test::writePulseFile(dir / "Pad.wav", AudioContainer::wav, AudioSampleFormat::pcm24, kRate, 2,
                       480000, 2);
  // Two regions of the track's own file (the second read from later in the
  // file) and one of another file between them.
  Track keys = Track::make(Uuid::random(), "Keys", AudioFileRef{"Keys.wav", kRate, 480000, 2});
  keys.setRegions({region(0.5, 2.5, 1.0),
                   region(3.0, 4.0, 0.25, AudioFileRef{"Pad.wav", kRate, 480000, 2}),
                   region(4.5, 7.0, 6.0)});
  Song song = Song::make(Uuid::random(), "Song", TempoMap(), TimecodeDomain::defaultDomain(),
                         {TrackNode::track(keys)});
  song.warp = Warp::make(kRatio, 0);

  ManualHostClock clock;
  MainQueue main(clock);
  WarpRenderQueue::Options options;
  options.makeConversionFolder = [&] { return dir.path() / "conversions"; };
  WarpRenderQueue queue(main, clock, options);
  queue.request(song, dir.path(), kRate);
  queue.waitForWorker();
  main.runDue();
  ASSERT_TRUE(WarpCache::isPrepared(song, dir.path(), kRate));

  // The stem source as the song loads from its layout and rendered files.
  const WarpPlan plan = WarpPlan::make(song);
  const WarpPlan::Layout layout = plan.layout(keys);
  auto fileOf = [&](const WarpPlan::Source& s) {
    return std::make_shared<StemFile>(
        *WarpCache::url(dir.path() / s.path, dir.path(), kRate, s.conform));
  };
  StemSource source;
  source.file = fileOf(layout.own);
  std::vector<std::string> extraKeys;
  for (const WarpPlan::Source& extra : layout.extras) {
    extraKeys.push_back(extra.key);
    source.extras.push_back({extra.key, fileOf(extra), {}});
  }
  ASSERT_EQ(source.extras.size(), 1u);
  source.placements = RegionPlan::placements(layout.regions, kRate, source.file->length(),
                                             extraKeys, layout.own.key, false);

  // Where each region must sound, worked out from the recorded times alone.
  struct Expected {
    int64_t start, end, fileStart;
    const StemFile* file;
  };
  auto at = [](double recorded) { return timemath::roundedInt64(recorded / kRatio * kRate); };
  const Expected expected[] = {
      {at(0.5), at(2.5), at(1.0), source.file.get()},
      {at(3.0), at(4.0), at(0.25), source.extras[0].file.get()},
      {at(4.5), at(7.0), at(6.0), source.file.get()},
  };
  const auto ownSamples = test::readAudio(source.file->path());
  const auto padSamples = test::readAudio(source.extras[0].file->path());
  auto want = [&](int64_t f, int c) -> float {
    for (const Expected& e : expected)
      if (f >= e.start && f < e.end) {
        const auto& audio = e.file == source.file.get() ? ownSamples : padSamples;
        const int64_t frame = e.fileStart + (f - e.start);
        return frame < audio.format.frames
                   ? audio.planes[static_cast<size_t>(c)][static_cast<size_t>(frame)]
                   : 0.0f;
      }
    return 0.0f;
  };

  StemStreamer streamer(kRate);
  auto program = streamer.addProgram({source});
  program->gains[0]->store(1.0f);
  program->routing[0]->store(OutputRoute::word(0, 2));
  TransportRenderer renderer(kRate);
  renderer.clickGain.store(0.0f);
  renderer.guideGain.store(0.0f);
  AudioGraph graph(renderer);
  renderer.attach(&streamer);
  const auto id = streamer.stage(0, *program, 0);
  ASSERT_TRUE(id);
  streamer.runOnce();
  TransportCommand seek(TransportCommand::Kind::seek);
  seek.stageID = *id;
  seek.fireAt = -1;
  ASSERT_TRUE(renderer.push(seek));
  TransportCommand play(TransportCommand::Kind::play);
  play.fireAt = kFire;
  ASSERT_TRUE(renderer.push(play));

  audiodevice::OfflineRender offline(kRate, kChannels, 64);
  constexpr int64_t kBlock = 4800;
  const int64_t total = kFire + at(7.5);
  int64_t heard = 0;
  for (int64_t rendered = 0; rendered < total; rendered += kBlock) {
    streamer.runOnce();
    const auto out = offline.render(graph.ioProc(), kBlock);
    for (int64_t j = 0; j < kBlock; ++j) {
      const int64_t s = rendered + j;
      for (uint32_t c = 0; c < kChannels; ++c) {
        const float got = out[static_cast<size_t>(j * kChannels + c)];
        const float expect = s >= kFire ? want(s - kFire, static_cast<int>(c)) : 0.0f;
        ASSERT_EQ(got, expect) << "frame " << s - kFire << " channel " << c;
        if (got != 0.0f) ++heard;
      }
    }
  }
  EXPECT_GT(heard, at(5.0));
  EXPECT_TRUE(streamer.takeErrors().empty());
}

}  // namespace
}  // namespace tavrin
