#include <benchmark/benchmark.h>

#include <string>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {
namespace {

// A big show song: tracks in groups with regions, a dense actions lane and
// long chord and lyric lanes.
Song bigSong(int trackCount, int markerCount, int textRegionCount, int regionsPerTrack = 4) {
  Song song = Song::make(Uuid::random(), "Benchmark");
  std::vector<TrackNode> groupChildren;
  for (int i = 0; i < trackCount; ++i) {
    Track t = Track::make(Uuid::random(), "Track " + std::to_string(i),
                          {"Stems/Track " + std::to_string(i) + ".wav", 48000, 48000 * 240, 2});
    t.levelDb = -0.5 * (i % 12);
    t.output = OutputRouting::deviceChannels(2 * (i % 8), 2);
    std::vector<AudioRegion> regions;
    for (int r = 0; r < regionsPerTrack; ++r)
      regions.push_back(AudioRegion::make(Uuid::random(), 60.0 * r, 60.0 * r + 59.5, 60.0 * r, 0.01,
                                          0.25, -1.5, "Region", r, false, std::nullopt, 0.25, -0.25,
                                          r > 0 ? 0.5 : 0, 0.1, CrossfadeKind::equalPower));
    t.setRegions(std::move(regions));
    groupChildren.push_back(TrackNode::track(std::move(t)));
    if (groupChildren.size() == 16) {
      song.tracks.push_back(
          TrackNode::group(TrackGroup::make(Uuid::random(), "Group", false, false, 0,
                                            OutputRouting::inherit(), std::move(groupChildren))));
      groupChildren.clear();
    }
  }
  for (auto& node : groupChildren) song.tracks.push_back(std::move(node));

  std::vector<ActionMarker> markers;
  for (int i = 0; i < markerCount; ++i) {
    MarkerAction action;
    switch (i % 4) {
      case 0:
        action = {MarkerAction::GoToBar{i, 1}};
        break;
      case 1:
        action = {MarkerAction::Midi{{MIDIMessage::Kind::controlChange, 1, 7, i % 128, {}}}};
        break;
      case 2:
        action = {MarkerAction::Osc{"192.168.1.20", 53000, "/cue/go", "1 2.5"}};
        break;
      default:
        action = {MarkerAction::Display{"Bass", DisplayKind::lyrics}};
        break;
    }
    markers.push_back({Uuid::random(), int64_t(i) * 960, "Marker", action, true});
  }
  song.setMarkers(std::move(markers));

  std::vector<TextRegion> chords, lyrics;
  for (int i = 0; i < textRegionCount; ++i) {
    TextRegion r{Uuid::random(), int64_t(i) * 960, int64_t(i + 1) * 960, "Cmaj7/G", std::nullopt};
    if (i % 2 == 0) {
      chords.push_back(r);
    } else {
      r.text = "A line of lyrics at this point";
      lyrics.push_back(r);
    }
  }
  song.chords.setRegions(std::move(chords));
  song.lyricLanes[0].setRegions(std::move(lyrics));
  return song;
}

const std::string& bigText() {
  static const std::string text = SongFile::data(bigSong(128, 2000, 5000));
  return text;
}

// 100 stems as a new song from a folder makes them: whole files, no regions.
const std::string& tracksOnlyText() {
  static const std::string text = SongFile::data(bigSong(100, 0, 0, 0));
  return text;
}

// The same 100 tracks, each cut into four regions with fades and crossfades.
const std::string& tracksWithRegionsText() {
  static const std::string text = SongFile::data(bigSong(100, 0, 0, 4));
  return text;
}

void BM_RawParse(benchmark::State& state) {
  const std::string& text = bigText();
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_RawParse)->Unit(benchmark::kMillisecond);

void BM_SongRead(benchmark::State& state) {
  const std::string& text = bigText();
  for (auto _ : state) benchmark::DoNotOptimize(SongFile::song(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SongRead)->Unit(benchmark::kMillisecond);

void BM_RawDump(benchmark::State& state) {
  const json::Value value = json::parse(bigText());
  for (auto _ : state) benchmark::DoNotOptimize(json::write(value));
}
BENCHMARK(BM_RawDump)->Unit(benchmark::kMillisecond);

void BM_SongWrite(benchmark::State& state) {
  const Song song = SongFile::song(bigText());
  for (auto _ : state) benchmark::DoNotOptimize(SongFile::data(song));
}
BENCHMARK(BM_SongWrite)->Unit(benchmark::kMillisecond);

// The budget of a read: 5 % of one 60 Hz frame per 100 tracks.
void BM_RawParse100Tracks(benchmark::State& state) {
  const std::string& text = tracksOnlyText();
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
}
BENCHMARK(BM_RawParse100Tracks)->Unit(benchmark::kMicrosecond);

void BM_SongRead100Tracks(benchmark::State& state) {
  const std::string& text = tracksOnlyText();
  for (auto _ : state) benchmark::DoNotOptimize(SongFile::song(text));
}
BENCHMARK(BM_SongRead100Tracks)->Unit(benchmark::kMicrosecond);

void BM_RawParse100TracksWithRegions(benchmark::State& state) {
  const std::string& text = tracksWithRegionsText();
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
}
BENCHMARK(BM_RawParse100TracksWithRegions)->Unit(benchmark::kMicrosecond);

void BM_SongRead100TracksWithRegions(benchmark::State& state) {
  const std::string& text = tracksWithRegionsText();
  for (auto _ : state) benchmark::DoNotOptimize(SongFile::song(text));
}
BENCHMARK(BM_SongRead100TracksWithRegions)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavrin
