// Songs on stage: a cached entry song against one stat of its file, a song
// write with its backup against the bare atomic write of its bytes, and a
// restage against building its configuration alone.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/audiodevice/AudioDeviceControl.h"
#include "TavrinCore/platform/audiodevice/SystemDeviceLayer.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// A show folder of one song of `tracks` stereo stems of 4,800 frames.
struct BenchShow {
  fs::path root = fs::temp_directory_path() / ("tavrin-bench-songs-" + std::to_string(::getpid()));
  fs::path show = root / "Gig";
  fs::path songFile = show / "Song A" / "Song A.zuvoror";
  ManualHostClock clock{1'000'000'000};
  audiodevice::SystemDeviceLayer layer{clock, {false, false, false}};
  MainQueue queue{clock};
  std::shared_ptr<MultitrackEngine> engine;

  explicit BenchShow(int tracks) {
    AudioDeviceControl::useLayer(&layer);
    fs::remove_all(root);
    const fs::path folder = show / "Song A";
    fs::create_directories(folder);
    Song song = Song::make(Uuid::random(), "Song A");
    std::vector<float> silence(4800 * 2, 0.0f);
    for (int i = 0; i < tracks; ++i) {
      const std::string name = "t" + std::to_string(i) + ".wav";
      AudioFileWriter writer(folder / name, AudioContainer::wav, AudioSampleFormat::pcm24, 48000.0,
                             2);
      writer.writeInterleaved(silence.data(), 4800);
      writer.close();
      song.tracks.push_back(TrackNode::track(Track::make(
          Uuid::random(), "Track " + std::to_string(i), AudioFileRef{name, 48000.0, 4800, 2})));
    }
    SongFile::save(song, songFile);
    Setlist setlist;
    setlist.name = "Gig";
    setlist.entries.push_back(SetlistEntry::entry(folder, show, SongEnd::stop()));
    setlist.entries.push_back(SetlistEntry::entry(folder, show, SongEnd::stop()));
    SetlistFile::save(setlist, show / "Gig.zararureze");
    EngineOptions options;
    options.timeOfDay = [] { return std::string("00:00:00.000"); };
    options.manualStemReader = true;
    engine = MultitrackEngine::create(clock, queue, options);
    engine->graph().useOfflineOutput(48000.0, 2);
    engine->songs().setBackups(
        std::make_unique<BackupStore>(0.0, 5, SystemClock::shared(), TimeZone::utc()));
    engine->songs().loadSetlist(show);
  }
  ~BenchShow() {
    engine.reset();
    AudioDeviceControl::useLayer(nullptr);
    fs::remove_all(root);
  }
};

void BM_StatOfSongFile(benchmark::State& state) {
  BenchShow show(1);
  struct stat info {};
  for (auto _ : state) benchmark::DoNotOptimize(::stat(show.songFile.c_str(), &info));
}
BENCHMARK(BM_StatOfSongFile);

// Entry 2 names the current song's folder but is not loaded: its song comes
// from the cache once read.
void BM_EntrySongCached(benchmark::State& state) {
  BenchShow show(1);
  show.engine->songs().entrySong(1);
  for (auto _ : state) benchmark::DoNotOptimize(show.engine->songs().entrySong(1));
}
BENCHMARK(BM_EntrySongCached);

void BM_WriteAtomicallySongBytes(benchmark::State& state) {
  BenchShow show(128);
  const std::string bytes = SongFile::data(show.engine->songs().current()->song);
  for (auto _ : state) writeFileAtomically(show.songFile, bytes);
}
BENCHMARK(BM_WriteAtomicallySongBytes);

void BM_StoreSongWithBackup(benchmark::State& state) {
  BenchShow show(128);
  auto& songs = show.engine->songs();
  LoadedSong& loaded = *show.engine->context().current;
  for (auto _ : state) benchmark::DoNotOptimize(songs.storeSong(loaded));
}
BENCHMARK(BM_StoreSongWithBackup);

void BM_TransportConfigAlone(benchmark::State& state) {
  BenchShow show(64);
  auto& songs = show.engine->songs();
  for (auto _ : state) benchmark::DoNotOptimize(songs.currentConfig(false));
}
BENCHMARK(BM_TransportConfigAlone);

// A restage while stopped with the song staged: its configuration, the
// staging request and the seek; the reader and renderer run outside the
// timing so the rings never fill.
void BM_Restage(benchmark::State& state) {
  BenchShow show(64);
  auto& songs = show.engine->songs();
  auto& context = show.engine->context();
  std::vector<float> planes(2 * 64);
  float* table[2] = {planes.data(), planes.data() + 64};
  int64_t sample = 0;
  const auto drain = [&] {
    context.streamer->runOnce();
    context.renderer->render(sample, static_cast<uint64_t>(sample) * 20833, 64, table, 2);
    sample += 64;
    context.renderer->collect();
  };
  drain();
  for (auto _ : state) {
    songs.restage(false);
    state.PauseTiming();
    drain();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Restage);

}  // namespace
}  // namespace tavrin
