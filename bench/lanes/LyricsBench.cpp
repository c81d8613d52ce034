#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "TavrinCore/library/SongLibrary.h"
#include "TavrinCore/library/SongLibraryStore.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/song/LRC.h"

// Compare each pair in the same run: LRC reading against one walk over the
// same text's user-perceived characters (goal: within 5x), the library file
// against a bare JSON dump of the same items (goal: within 1.5x).

namespace tavrin {
namespace {

std::string lrcText(int lines) {
  std::string text = "[ti:Benchmark]\n[ar:The Band]\n[offset:+120]\n";
  for (int i = 0; i < lines; ++i) {
    text += LRC::stamp(i * 2.5);
    text += "Some words of line " + std::to_string(i) + " <00:01.20>with a word stamp\n";
  }
  return text;
}

void BM_LRCParse5000(benchmark::State& state) {
  const std::string text = lrcText(5000);
  for (auto _ : state) benchmark::DoNotOptimize(LRC::parse(text));
}
BENCHMARK(BM_LRCParse5000);

void BM_GraphemeWalk5000(benchmark::State& state) {
  const std::string text = lrcText(5000);
  for (auto _ : state) benchmark::DoNotOptimize(text::graphemeCount(text));
}
BENCHMARK(BM_GraphemeWalk5000);

SongLibrary bigLibrary(int items) {
  SongLibrary lib;
  for (int i = 0; i < items; ++i) {
    SongLibrary::Item item;
    item.id = Uuid::random();
    item.path = "/Shows/Summer tour/Song " + std::to_string(i);
    item.name = "Song " + std::to_string(i);
    item.songID = Uuid::random();
    item.tempo = 120;
    item.key = "G";
    item.seconds = 241.5;
    item.instruments = {"Trumpet", "Bass"};
    item.shows.push_back(
        {"/Shows/Summer tour/show.setlist.json", "Summer", std::nullopt, std::nullopt});
    lib.songs.push_back(std::move(item));
  }
  return lib;
}

void BM_LibraryWrite5000(benchmark::State& state) {
  const SongLibrary lib = bigLibrary(5000);
  for (auto _ : state) benchmark::DoNotOptimize(lib.encode());
}
BENCHMARK(BM_LibraryWrite5000);

void BM_BareJsonDump5000(benchmark::State& state) {
  const json::Value value = json::parse(bigLibrary(5000).encode());
  for (auto _ : state) benchmark::DoNotOptimize(value.dump(2));
}
BENCHMARK(BM_BareJsonDump5000);

// refreshPresence of 5,000 present folders against 5,000 bare stat calls
// (goal: within 1.5x).
struct PresenceFolders {
  std::filesystem::path root;
  SongLibrary library;
  PresenceFolders() {
    root = std::filesystem::temp_directory_path() / "tavrin-bench-presence";
    std::filesystem::create_directories(root);
    for (int i = 0; i < 5000; ++i) {
      const auto folder = root / ("Song " + std::to_string(i));
      std::filesystem::create_directories(folder);
      SongLibrary::Item item;
      item.id = Uuid::random();
      item.path = folder.string();
      item.name = "Song";
      library.songs.push_back(std::move(item));
    }
  }
  ~PresenceFolders() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

void BM_RefreshPresence5000(benchmark::State& state) {
  PresenceFolders folders;
  ManualHostClock hostClock;
  MainQueue queue(hostClock);
  ManualClock clock;
  SongLibraryStore store(std::nullopt, queue, clock);
  store.library().set(folders.library);
  for (auto _ : state) store.refreshPresence();
}
BENCHMARK(BM_RefreshPresence5000);

void BM_BareStat5000(benchmark::State& state) {
  PresenceFolders folders;
  for (auto _ : state) {
    int present = 0;
    struct stat st;
    for (const auto& item : folders.library.songs) present += ::stat(item.path.c_str(), &st) == 0;
    benchmark::DoNotOptimize(present);
  }
}
BENCHMARK(BM_BareStat5000);

}  // namespace
}  // namespace tavrin
