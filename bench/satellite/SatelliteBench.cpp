// A satellite's reading of the show against the one tempo-map lookup it
// cannot avoid, on a large song: 1,000 tempo events and 200 parts.
#include <benchmark/benchmark.h>

#include "TavrinCore/satellite/SatelliteClient.h"

using namespace tavrin;

namespace {

constexpr int64_t kSec = 1'000'000'000;

RigSong bigSong() {
  std::vector<TempoEvent> tempo;
  for (int i = 0; i < 1000; ++i) {
    TempoEvent e;
    e.tick = int64_t{i} * 3840;
    e.bpm = 90.0 + (i % 60);
    tempo.push_back(e);
  }
  RigSong song;
  song.index = 0;
  song.name = "Big";
  song.tempoMap = TempoMap(tempo, {MeterEvent{}});
  for (int i = 0; i < 200; ++i)
    song.parts.push_back({Uuid(), "Part", int64_t{i} * 19200, int64_t{i + 1} * 19200, {}, {}});
  song.endSeconds = song.lengthSeconds = song.tempoMap.seconds(int64_t{200} * 19200);
  return song;
}

struct Fixture {
  ManualHostClock clock{kSec};
  MainQueue main{clock};
  SatelliteClient client{"Bench", main, clock};
  Fixture() {
    client.song = bigSong();
    RigClock c;
    c.isPlaying = true;
    c.anchorHostNs = kSec;
    c.songIndex = 0;
    c.sequence = 1;
    client.handlePacket(OSCPacket(c.oscMessage()), kSec);
    client.handlePacket(
        OSCPacket(OSCMessage("/tavrin/pong", {int64_t{0}, int64_t{5}, int64_t{5}, int64_t{10}})),
        10);
  }
};

void BM_Position(benchmark::State& state) {
  Fixture f;
  int64_t t = kSec;
  for (auto _ : state) {
    t += 16'666'667;
    if (t > 1500 * kSec) t = kSec;
    benchmark::DoNotOptimize(f.client.position(t));
  }
}
BENCHMARK(BM_Position);

void BM_TempoMapLookup(benchmark::State& state) {
  const RigSong song = bigSong();
  double s = 0;
  for (auto _ : state) {
    s += 1.0 / 60.0;
    if (s > 1500) s = 0;
    benchmark::DoNotOptimize(song.tempoMap.tickAtSeconds(s));
  }
}
BENCHMARK(BM_TempoMapLookup);

}  // namespace
