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
  song.indexParts();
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

void BM_ReadingParts(benchmark::State& state) {
  const RigSong song = bigSong();
  double s = 0;
  for (auto _ : state) {
    s += 1.0 / 60.0;
    if (s > 1500) s = 0;
    const int64_t tick = song.tempoMap.tickAtSeconds(s);
    benchmark::DoNotOptimize(song.tempoMap.position(tick));
    benchmark::DoNotOptimize(song.tempoMap.tempo(tick));
    benchmark::DoNotOptimize(
        Timecode::fromFrameCount(song.timecode.frameCount(s), song.timecode.rate));
    benchmark::DoNotOptimize(song.part(tick));
  }
}
BENCHMARK(BM_ReadingParts);

void BM_RigPositionAlone(benchmark::State& state) {
  const RigSong song = bigSong();
  RigClock c;
  c.isPlaying = true;
  c.anchorHostNs = kSec;
  c.songIndex = 0;
  int64_t t = kSec;
  for (auto _ : state) {
    t += 16'666'667;
    if (t > 1500 * kSec) t = kSec;
    benchmark::DoNotOptimize(RigPosition(song, c, c, t));
  }
}
BENCHMARK(BM_RigPositionAlone);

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

// The clock offset a satellite measures against this machine's own rig over
// a self-test of 60 s (TAVRIN_OFFSET_SECONDS to change it) on the real host
// clock. Both ends share CLOCK_MONOTONIC, so the true offset is 0 and every
// estimate's offset is its error. Reports the 50th, 99th percentile and worst
// error in microseconds, sampled on the client's every tick once locked.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "TavrinCore/rig/RigServer.h"

namespace {

void BM_OffsetErrorSelfTest(benchmark::State& state) {
  const char* env = std::getenv("TAVRIN_OFFSET_SECONDS");
  const double seconds = env ? std::atof(env) : 60.0;
  const HostClock& clock = SystemHostClock::shared();
  for (auto _ : state) {
    MainQueue main(clock);
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;
    main.setWakeUp([&] {
      std::lock_guard lock(m);
      woken = true;
      cv.notify_all();
    });
    RigServer rig("Bench rig", main, clock);
    rig.transport().setBindAddress("127.0.0.1");
    rig.start(0, false);
    SatelliteClient client("This Mac (self-test)", main, clock);
    std::vector<double> errorsUs;
    client.connect("127.0.0.1", *rig.port());
    // Samples on the client's own tick rhythm, after its tick ran.
    auto sampler = main.every(0.1, [&] {
      if (client.sync && client.sync->isLocked)
        errorsUs.push_back(std::abs(static_cast<double>(client.sync->offsetNs)) / 1e3);
    });
    const int64_t end = clock.nowNanos() + static_cast<int64_t>(seconds * 1e9);
    while (clock.nowNanos() < end) {
      main.runDue();
      std::unique_lock lock(m);
      auto next = main.nextDueNanos();
      const int64_t wait = next ? std::max<int64_t>(0, *next - clock.nowNanos()) : 10'000'000;
      cv.wait_for(lock, std::chrono::nanoseconds(wait), [&] { return woken; });
      woken = false;
    }
    main.cancel(sampler);
    client.disconnect();
    rig.stop();
    main.runDue();
    std::sort(errorsUs.begin(), errorsUs.end());
    auto pct = [&](double p) {
      if (errorsUs.empty()) return -1.0;
      return errorsUs[std::min(errorsUs.size() - 1, static_cast<size_t>(p * errorsUs.size()))];
    };
    state.counters["samples"] = static_cast<double>(errorsUs.size());
    state.counters["p50_us"] = pct(0.50);
    state.counters["p99_us"] = pct(0.99);
    state.counters["max_us"] = errorsUs.empty() ? -1.0 : errorsUs.back();
  }
}
BENCHMARK(BM_OffsetErrorSelfTest)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
