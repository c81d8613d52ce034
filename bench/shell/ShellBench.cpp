// The shell's work on the main thread, measured against the engine's 40 ms
// poll: the marker refresh runs on every published engine change while the
// show plays (target: under 0.1 % of a poll, and no disk write when nothing
// changed), and the launch plan runs once at start (target: a small share of
// a cold launch).
#include <filesystem>

#include <benchmark/benchmark.h>

#include "TavrinCore/rig/LaunchPlan.h"
#include "TavrinCore/shell/PluginSafeStart.h"
#include "TavrinCore/song/Song.h"

namespace tavrin {

namespace {

Song busySong() {
  Song song;
  for (int t = 0; t < 24; ++t) {
    Track track;
    track.id = Uuid::random();
    for (int i = 0; i < 4; ++i) {
      PluginInsert insert;
      insert.id = Uuid::random();
      insert.component = {"aufx", "p" + std::to_string(i), "Tvrn", "Plug " + std::to_string(i),
                          "Acme"};
      track.inserts.push_back(insert);
    }
    song.tracks.push_back(TrackNode::track(track));
  }
  return song;
}

void MarkerRefreshSteadyPlay(benchmark::State& state) {
  const Song song = busySong();
  const auto folder = std::filesystem::temp_directory_path() / "tavrin-bench-marker";
  std::filesystem::create_directories(folder);
  PluginSafeStart start(folder / PluginSafeStart::markerName);
  start.refresh(PluginSafeStart::markerText(song, false, {}));
  const int64_t writes = start.diskWrites();
  for (auto _ : state) start.refresh(PluginSafeStart::markerText(song, false, {}));
  state.counters["writes"] = double(start.diskWrites() - writes);
  state.counters["shareOfPoll%"] = benchmark::Counter(
      0.040 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  start.clearMarker();
  std::filesystem::remove_all(folder);
}
BENCHMARK(MarkerRefreshSteadyPlay);

struct NullApplier : LaunchApplier {
  std::optional<std::string> outputDeviceName(const std::string&) override { return "Desk"; }
  bool hasOpenSetlist() override { return false; }
  bool hasSong() override { return false; }
  bool fileExists(const std::string&) override { return false; }
  void applyDisplayTheme(DisplayTheme) override {}
  void setQuantization(const Quantization&) override {}
  void selectOutputDevice(const std::string&) override {}
  void setIOBufferFrames(int64_t) override {}
  void setOutputGain(double, int64_t) override {}
  void setClickRouting(const OutputRouting&) override {}
  std::optional<std::string> selectMIDISyncDestination(int64_t) override { return "Synth"; }
  std::optional<std::string> selectMIDIActionsDestination(int64_t, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> selectMTCSource(int64_t) override { return std::nullopt; }
  std::optional<std::string> selectChordSource(int64_t) override { return "Keys"; }
  void setKeyboardSound(bool, const OutputRouting&, double) override {}
  void openSetlist(const std::string&) override {}
  void startRigLink(const std::string&, int64_t, bool, const std::string&) override {}
  void loadStemFolder(const std::string&) override {}
  void startAutoplay() override {}
};

void LaunchPlanRun(benchmark::State& state) {
  LaunchSettings s;
  s.outputDeviceUID = "hw:CARD=Desk";
  s.outputPairGains = "0:-3.0,2:1.5,4:0.0";
  s.midiDestinationID = 3;
  s.chordSourceID = 5;
  s.guide = true;
  NullApplier applier;
  size_t lines = 0;
  for (auto _ : state) {
    auto outcome = LaunchPlan::run(s, applier, [&](const std::string&) { ++lines; });
    benchmark::DoNotOptimize(outcome);
  }
  benchmark::DoNotOptimize(lines);
}
BENCHMARK(LaunchPlanRun);

}  // namespace

}  // namespace tavrin
