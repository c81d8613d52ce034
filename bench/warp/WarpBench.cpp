#include <benchmark/benchmark.h>

#include "TavrinCore/song/Song.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/WarpTime.h"
#include "TavrinCore/warp/WarpPlan.h"

namespace tavrin {
namespace {

// A map of n tempo events, every other one a ramp, a bar apart.
TempoMap mapOf(int64_t n) {
  std::vector<TempoEvent> events;
  for (int64_t i = 0; i < n; ++i) {
    TempoEvent e{i * 3840, 100.0 + static_cast<double>(i % 40), std::nullopt, std::nullopt};
    if (i % 2 == 1) e.endBPM = 90.0 + static_cast<double>(i % 30);
    events.push_back(e);
  }
  return TempoMap(events, {MeterEvent{0, Meter::common()}});
}

// Tempo map as played under three warp ramps spread over the song, at 20 and
// 2,000 events: the time per event should grow no faster than log n.
void BM_TempoMapPlayed(benchmark::State& state) {
  const TempoMap map = mapOf(state.range(0));
  const double end = map.seconds(map.tempoEvents().back().tick);
  const WarpTime warp =
      WarpTime::make(1.0, std::vector<WarpTime::Ramp>{{1.1, end * 0.1, end * 0.2},
                                                      {0.95, end * 0.4, end * 0.5},
                                                      {1.05, end * 0.7, end * 0.7}});
  for (auto _ : state) benchmark::DoNotOptimize(map.played(warp));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TempoMapPlayed)->Arg(20)->Arg(2000)->Complexity(benchmark::oNLogN);

Song bigSong() {
  std::vector<TrackNode> tracks;
  int regionCount = 0;
  for (int t = 0; t < 128; ++t) {
    Track track =
        Track::make(Uuid::random(), t % 8 == 0 ? "Drums" : "Keys",
                    AudioFileRef{"T" + std::to_string(t) + ".wav", 48000, 48000 * 240, 2});
    std::vector<AudioRegion> regions;
    const int n = t < 80 ? 16 : 15;  // 2,000 regions in all
    for (int i = 0; i < n && regionCount < 2000; ++i, ++regionCount) {
      AudioRegion r;
      r.id = Uuid::random();
      r.startSeconds = i * 14.0;
      r.endSeconds = i * 14.0 + 12.0;
      r.fileOffsetSeconds = i * 14.0 + (i % 3 == 0 ? 1.0 : 0.0);
      r.fadeInSeconds = 0.5;
      regions.push_back(r);
    }
    track.setRegions(std::move(regions));
    tracks.push_back(TrackNode::track(std::move(track)));
  }
  Song s = Song::make(Uuid::random(), "Big", TempoMap(), TimecodeDomain::defaultDomain(),
                      std::move(tracks));
  s.warp = Warp::make(1.05, 1, 0,
                      {TempoReturn::make(1.1, 38400, 76800),
                       TempoReturn::make(0.95, 153600, 192000), TempoReturn::step(1.0, 307200)});
  return s;
}

// The warp plan and the layout of every track, next to BM_SongCopy: the
// plan must stay within a few copies of the song.
void BM_WarpPlanAndLayouts(benchmark::State& state) {
  const Song song = bigSong();
  for (auto _ : state) {
    const WarpPlan plan = WarpPlan::make(song);
    for (const TrackNode& node : song.tracks)
      benchmark::DoNotOptimize(plan.layout(*node.asTrack()));
  }
}
BENCHMARK(BM_WarpPlanAndLayouts);

void BM_SongCopy(benchmark::State& state) {
  const Song song = bigSong();
  for (auto _ : state) {
    Song copy = song;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_SongCopy);

}  // namespace
}  // namespace tavrin
