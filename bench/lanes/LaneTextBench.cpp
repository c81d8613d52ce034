#include <benchmark/benchmark.h>

#include <string>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/song/LaneText.h"

// Compare each pair in the same run: reading or writing a typed lane against
// one walk over the same text's user-perceived characters (goal: within 5x).

namespace tavrin {
namespace {

std::string lyricText() {
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += std::to_string(i + 1) + "." + std::to_string(i % 4 + 1) +
            "       So sing the words of line " + std::to_string(i) + " und grüße\n";
  return text;
}

std::vector<SongPart> benchParts() {
  return {{Uuid::random(), "Verse", 0, 3840, std::nullopt, std::nullopt},
          {Uuid::random(), "Chorus", 3840, 7680, std::nullopt, std::nullopt}};
}

std::string actionText() {
  const char* actions[] = {"stop",
                           "goto bar 12.3",
                           "vamp Chorus x4",
                           "repeat bar 5 - 8 x3",
                           "midi cc 10 7 100 on Desk Out",
                           "osc desk:8000 /cue/go 3 1.5 true",
                           "display Anna lyrics // Lyrics on",
                           "off next song"};
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += (i % 8 == 7 ? "off " : "") + std::to_string(i + 1) + "           " +
            std::string(actions[i % 7]) + "\n";
  return text;
}

void BM_LyricLaneRead2000(benchmark::State& state) {
  const std::string text = lyricText();
  const TempoMap map;
  for (auto _ : state)
    benchmark::DoNotOptimize(LaneText::parseRegions(text, map, std::nullopt, {}));
}
BENCHMARK(BM_LyricLaneRead2000);

void BM_LyricLaneWrite2000(benchmark::State& state) {
  const TempoMap map;
  const auto regions = LaneText::parseRegions(lyricText(), map, std::nullopt, {});
  for (auto _ : state) benchmark::DoNotOptimize(LaneText::format(regions, map));
}
BENCHMARK(BM_LyricLaneWrite2000);

void BM_LyricLaneGraphemeWalk(benchmark::State& state) {
  const std::string text = lyricText();
  for (auto _ : state) benchmark::DoNotOptimize(text::graphemeCount(text));
}
BENCHMARK(BM_LyricLaneGraphemeWalk);

void BM_ActionsLaneRead1000(benchmark::State& state) {
  const std::string text = actionText();
  const TempoMap map;
  const auto parts = benchParts();
  for (auto _ : state) benchmark::DoNotOptimize(LaneText::parseMarkers(text, map, parts, {}));
}
BENCHMARK(BM_ActionsLaneRead1000);

void BM_ActionsLaneWrite1000(benchmark::State& state) {
  const TempoMap map;
  const auto parts = benchParts();
  const auto markers = LaneText::parseMarkers(actionText(), map, parts, {});
  for (auto _ : state) benchmark::DoNotOptimize(LaneText::format(markers, map, parts));
}
BENCHMARK(BM_ActionsLaneWrite1000);

void BM_ActionsLaneGraphemeWalk(benchmark::State& state) {
  const std::string text = actionText();
  for (auto _ : state) benchmark::DoNotOptimize(text::graphemeCount(text));
}
BENCHMARK(BM_ActionsLaneGraphemeWalk);

}  // namespace
}  // namespace tavrin
