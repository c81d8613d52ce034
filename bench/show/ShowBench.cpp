#include <benchmark/benchmark.h>

#include <filesystem>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/setlist/BackupStore.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/showfiles/ShowFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin;

// A show of 60 songs as a band keeps it: notes, crossfades, cached glances.
Setlist showOf60() {
  Setlist s;
  s.name = "Friday at the Roundhouse";
  for (int i = 0; i < 60; ++i) {
    SetlistEntry e;
    e.path = "Songs/Song " + std::to_string(i + 1);
    e.title = "Song number " + std::to_string(i + 1);
    e.atEnd = i % 3 == 0 ? SongEnd::continueIntoNext() : SongEnd::stop();
    if (i % 4 == 0) e.crossfade = CrossfadeLength::bars(4);
    e.matchTempo = i % 5 == 0;
    e.notes[""] = "Watch the drummer for the ending";
    json::Value glance = json::Value::object();
    glance["key"] = "A minor";
    glance["tempo"] = "120";
    glance["signature"] = "4/4";
    glance["seconds"] = 212.5 + i;
    glance["countInBars"] = 1;
    glance["instruments"] = {"Guitar", "Keys", "Bass"};
    glance["overlapSeconds"] = 0.0;
    e.setGlance(glance);
    s.entries.push_back(std::move(e));
  }
  s.setSheetOptions = SetSheetOptions::everything();
  s.performanceCells = std::vector<PerformanceCell>{PerformanceCell::time, PerformanceCell::left};
  return s;
}

struct Files {
  fs::path folder = fs::current_path() / "bench-show";
  fs::path show = folder / "show.zararureze";
  fs::path plain = folder / "plain.zararureze";
  Setlist setlist = showOf60();
  std::string bytes;
  Files() {
    fs::remove_all(folder);
    fs::create_directories(folder);
    bytes = SetlistFile::encoded(setlist);
    writeFileAtomically(show, bytes);
    writeFileAtomically(plain, bytes);
  }
};

Files& files() {
  static Files f;
  return f;
}

void PlainRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(readWholeFile(files().plain));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(files().bytes.size()));
}
BENCHMARK(PlainRead);

void PlainJsonRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(json::readFile(files().plain));
}
BENCHMARK(PlainJsonRead);

void OpenShow(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SetlistFile::load(files().show));
}
BENCHMARK(OpenShow);

void PlainAtomicWrite(benchmark::State& state) {
  for (auto _ : state) writeFileAtomically(files().plain, files().bytes);
}
BENCHMARK(PlainAtomicWrite);

// Every save here makes its backup (interval 0): the worst case of a save.
void SaveShowWithBackup(benchmark::State& state) {
  BackupStore store(0, 10, SystemClock::shared(), TimeZone::current());
  for (auto _ : state) ShowFiles::writeSetlist(files().setlist, files().show, &store, {});
}
BENCHMARK(SaveShowWithBackup);

}  // namespace

namespace {

// The document's share of a save: the setlist turned into its bytes.
void EncodeShow(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SetlistFile::encoded(files().setlist));
}
BENCHMARK(EncodeShow);

}  // namespace
