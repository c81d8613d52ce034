// Chord text as typed, read from song files and scores: every operation of
// the chord grammar answers any bytes, reaches its normal form in one step,
// reads roots and keys inside 0…11, and keeps the separators of the text.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "TavrinCore/chords/ChordKey.h"
#include "TavrinCore/chords/ChordNaming.h"
#include "TavrinCore/chords/ChordStretch.h"
#include "TavrinCore/chords/ChordSymbolInfo.h"
#include "TavrinCore/chords/ChordText.h"
#include "TavrinCore/chords/ChordTranspose.h"

using namespace tavrin;

namespace {

// The space, tab and line-feed bytes of a text in order. A chord word holds
// none, and everything else is copied, so every rewriting operation keeps
// this sequence exactly (also inside a CR LF or a space joined to a mark).
std::string separatorsOf(std::string_view text) {
  std::string seps;
  for (char c : text)
    if (c == ' ' || c == '\t' || c == '\n') seps += c;
  return seps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view text = fuzz::text(data, size);

  const std::string normal = ChordText::normalizedInput(text);
  FUZZ_CHECK(ChordText::normalizedInput(normal) == normal);
  const std::string shown = ChordText::display(text);
  (void)ChordText::isChordWord(text);

  const auto info = ChordSymbolInfo::parse(text);
  if (info) FUZZ_CHECK(info->root >= 0 && info->root < 12);

  if (const auto stretch = ChordStretch::parse(text)) {
    FUZZ_CHECK(!stretch->bars.empty() && !stretch->bars.front().empty());
    FUZZ_CHECK(stretch->bars.front().front().isChord());
    FUZZ_CHECK(stretch->chordCount() >= 1);
  }

  const std::vector<std::string> texts = {std::string(text)};
  if (const auto key = ChordKey::guess(texts)) {
    FUZZ_CHECK(key->tonic >= 0 && key->tonic < 12);
    FUZZ_CHECK(ChordKey::suggestions(*key, true).size() ==
               (key->mode == ChordKeyGuess::Mode::major ? 7u : 8u));
  }
  (void)ChordKey::suggestionsForChartTexts(texts);
  (void)ChordNaming::preferredAccidentals(texts);
  if (const auto key = SongKey::fromText(text)) FUZZ_CHECK(key->tonic >= 0 && key->tonic < 12);

  // Separators come back exactly from every rewriting operation.
  const SongKey keys[] = {SongKey(5, false), SongKey(9, true)};
  for (int n : {1, -5, 6}) {
    const std::string moved = ChordTranspose::transpose(text, n, n > 0, keys[n > 0 ? 0 : 1]);
    const std::string plain = ChordTranspose::transpose(text, n, n < 0, std::nullopt);
    const std::string respelt = ChordTranspose::respell(text, n, n > 0);
    const std::string numbers = ChordTranspose::nashville(
        text, keys[n > 0 ? 1 : 0], n > 0 ? NashvilleBase::songKey : NashvilleBase::relativeMajor);
    for (const auto* out : {&moved, &plain, &respelt, &numbers, &normal, &shown})
      FUZZ_CHECK(separatorsOf(*out) == separatorsOf(text));
  }
  return 0;
}
