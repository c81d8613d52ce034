// Rules between songs, each next to the work it must stay cheap against:
// matching a whole set against opening its show file, replacing a tempo map
// against decoding the song, moving track nodes against copying the song.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/setlist/SongCrossfade.h"
#include "TavrinCore/song/SongFile.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin;

// ---- A set of 200 songs that all continue into the next, matching tempo and key.

struct ChainedSet {
  Setlist setlist;
  std::vector<Song> songs;
  fs::path file = fs::current_path() / "bench-songrules" / "show.setlist.json";
  ChainedSet() {
    const char* keys[] = {"C", "Am", "F#", "Eb", "G", "Bm", "D", "Fm"};
    for (int i = 0; i < 200; ++i) {
      SetlistEntry e;
      e.path = "Songs/Song " + std::to_string(i + 1);
      e.atEnd = SongEnd::continueIntoNext();
      e.crossfade = CrossfadeLength::bars(2 + i % 3);
      e.matchTempo = true;
      e.matchKey = true;
      e.backToSongTempo = 8;
      e.notes[""] = "Straight into the next one";
      setlist.entries.push_back(std::move(e));
      Song s = Song::make(
          Uuid::random(), "Song",
          TempoMap({{0, 90.0 + i % 40, std::nullopt, std::nullopt}}, {{0, Meter{4, 4}}}));
      s.endTick = 3840 * (48 + i % 16);
      s.key = keys[i % 8];
      s.setParts({SongPart{
          Uuid::random(), "Outro", s.endTick.value() - 3840 * 4, s.endTick.value(), {}, {}}});
      songs.push_back(std::move(s));
    }
    fs::create_directories(file.parent_path());
    SetlistFile::save(setlist, file);
  }
};

ChainedSet& chained() {
  static ChainedSet set;
  return set;
}

void BM_MatchEveryEntryOfAChainedSet(benchmark::State& state) {
  const ChainedSet& set = chained();
  const SongCrossfade::SongOf songOf = [&](size_t i) { return &set.songs[i]; };
  for (auto _ : state) {
    SongCrossfade::Matcher matcher(set.setlist, songOf);
    double sum = 0;
    for (size_t i = 0; i < set.setlist.entries.size(); ++i) sum += matcher.match(i).factor;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_MatchEveryEntryOfAChainedSet);

void BM_OpenTheChainedSetsShowFile(benchmark::State& state) {
  const ChainedSet& set = chained();
  for (auto _ : state) benchmark::DoNotOptimize(SetlistFile::load(set.file));
}
BENCHMARK(BM_OpenTheChainedSetsShowFile);

// ---- A song of 10,000 tick-placed items on a map with 50 ramps.

struct BusySong {
  Song song;
  std::string text;
  TempoMap slower;
  BusySong() {
    std::vector<TempoEvent> tempo;
    for (int i = 0; i < 100; ++i) {
      TempoEvent e;
      e.tick = int64_t{3840} * 8 * i;
      e.bpm = 100.0 + i % 20;
      if (i % 2 == 0) e.endBPM = 110.0 + i % 20;
      tempo.push_back(e);
    }
    song =
        Song::make(Uuid::random(), "Busy", TempoMap(tempo, {{0, Meter{4, 4}}, {40, Meter{3, 4}}}));
    std::vector<TextRegion> chords, lyrics;
    std::vector<ActionMarker> markers;
    std::vector<SongPart> parts;
    for (int i = 0; i < 2500; ++i) {
      const int64_t t = int64_t{1200} * i;
      chords.push_back({Uuid::random(), t, t + 960, "Am7", {}});
      lyrics.push_back({Uuid::random(), t + 100, t + 1100, "la la la", {}});
      markers.push_back({Uuid::random(), t + 480, "",
                         i % 2 ? MarkerAction{MarkerAction::GoToBar{1 + i % 50, 2}}
                               : MarkerAction{MarkerAction::RepeatBars{3, 6, 2}},
                         true});
      parts.push_back({Uuid::random(), "Part", t, t + 1200, {}, {}});
    }
    song.chords.setRegions(std::move(chords));
    song.lyricLanes[0].setRegions(std::move(lyrics));
    song.setMarkers(std::move(markers));
    song.setParts(std::move(parts));
    text = SongFile::data(song);
    slower = song.tempoMap.scaled(0.8);
  }
};

BusySong& busy() {
  static BusySong s;
  return s;
}

void BM_SetTempoMapKeepingTimes(benchmark::State& state) {
  const BusySong& b = busy();
  for (auto _ : state) {
    Song s = b.song;
    s.setTempoMap(b.slower, LaneAnchoring::times);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_SetTempoMapKeepingTimes);

void BM_DecodeTheBusySong(benchmark::State& state) {
  const BusySong& b = busy();
  for (auto _ : state) benchmark::DoNotOptimize(SongFile::song(b.text));
}
BENCHMARK(BM_DecodeTheBusySong);

// ---- A track tree of 2,000 nodes.

struct BigTree {
  Song song;
  std::vector<Uuid> moving;
  Uuid target;
  BigTree() {
    std::vector<TrackNode> roots;
    for (int g = 0; g < 100; ++g) {
      std::vector<TrackNode> inner;
      for (int t = 0; t < 9; ++t)
        inner.push_back(TrackNode::track(Track::make(Uuid::random(), "T", AudioFileRef::noFile())));
      std::vector<TrackNode> children;
      children.push_back(TrackNode::group(TrackGroup::make(Uuid::random(), "Inner", false, false, 0,
                                                           OutputRouting::inherit(), inner)));
      for (int t = 0; t < 9; ++t)
        children.push_back(
            TrackNode::track(Track::make(Uuid::random(), "T", AudioFileRef::noFile())));
      roots.push_back(TrackNode::group(TrackGroup::make(Uuid::random(), "G", false, false, 0,
                                                        OutputRouting::inherit(), children)));
    }
    song = Song::make(Uuid::random(), "Tree", TempoMap(), TimecodeDomain::defaultDomain(),
                      std::move(roots));
    // Three tracks from far apart go into a group near the start.
    moving = {song.tracks[90].asGroup()->children[5].id(),
              song.tracks[50].asGroup()->children[0].asGroup()->children[3].id(),
              song.tracks[99].id()};
    target = song.tracks[1].asGroup()->children[0].id();
  }
};

BigTree& tree() {
  static BigTree t;
  return t;
}

void BM_MoveNodesInABigTree(benchmark::State& state) {
  const BigTree& t = tree();
  for (auto _ : state) {
    Song s = t.song;
    benchmark::DoNotOptimize(s.moveNodes(t.moving, NodePlacement::intoEnd(t.target)));
  }
}
BENCHMARK(BM_MoveNodesInABigTree);

void BM_CopyTheBigTreeSong(benchmark::State& state) {
  const BigTree& t = tree();
  for (auto _ : state) {
    Song s = t.song;
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_CopyTheBigTreeSong);

}  // namespace
