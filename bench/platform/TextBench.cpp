// The text module on the texts it meets most: song and chord names, mostly
// ASCII, some accented, some with marks and emoji. Throughput per byte.
#include <benchmark/benchmark.h>

#include <string>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/showfiles/ShowFiles.h"

namespace {

using namespace tavrin;

std::string repeated(const std::string& piece, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

const std::string& asciiText() {
  static const std::string s = repeated("Intro Verse 2 Chorus Am7/G Bridge ", 4096);
  return s;
}

const std::string& mixedText() {
  static const std::string s = repeated(
      "Caf\u00E9 e\u0301 \u00A0Stra\u00DFe \U0001F1E9\U0001F1EA \u0393\u03B5\u03B9\u03B1 ", 4096);
  return s;
}

template <class F>
void run(benchmark::State& state, const std::string& text, F f) {
  for (auto _ : state) benchmark::DoNotOptimize(f(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

size_t sumOfCodePoints(const std::string& s) {
  size_t sum = 0;
  for (const text::CodePoint c : text::codePoints(s)) sum += c.value;
  return sum;
}

void CodePointsAscii(benchmark::State& state) {
  run(state, asciiText(), sumOfCodePoints);
}
BENCHMARK(CodePointsAscii);

void CodePointsMixed(benchmark::State& state) {
  run(state, mixedText(), sumOfCodePoints);
}
BENCHMARK(CodePointsMixed);

void GraphemesAscii(benchmark::State& state) {
  run(state, asciiText(), [](const std::string& s) { return text::graphemeCount(s); });
}
BENCHMARK(GraphemesAscii);

void GraphemesMixed(benchmark::State& state) {
  run(state, mixedText(), [](const std::string& s) { return text::graphemeCount(s); });
}
BENCHMARK(GraphemesMixed);

void LowerMixed(benchmark::State& state) {
  run(state, mixedText(), [](const std::string& s) { return text::lower(s); });
}
BENCHMARK(LowerMixed);

void NfcMixed(benchmark::State& state) {
  run(state, mixedText(), [](const std::string& s) { return text::nfc(s); });
}
BENCHMARK(NfcMixed);

void SafeFileName(benchmark::State& state) {
  static const std::string name = "  Caf\u00E9 / Live: e\u0301 \U0001F1E9\U0001F1EA take 2 ";
  run(state, name, [](const std::string& s) { return ShowFiles::safeFileName(s); });
}
BENCHMARK(SafeFileName);

}  // namespace
