#include "TavrinCore/chords/SongKey.h"

#include <fmt/format.h>

#include "TavrinCore/chords/ChordCharacters.h"
#include "TavrinCore/chords/ChordSymbolInfo.h"
#include "TavrinCore/chords/ChordText.h"
#include "TavrinCore/chords/Texts.h"

namespace tavrin {

namespace ct = chords;

namespace {

int folded(int pc) {
  return ((pc % 12) + 12) % 12;
}

ChordKeyGuess::Mode modeOf(bool minor) {
  return minor ? ChordKeyGuess::Mode::minor : ChordKeyGuess::Mode::major;
}

// Spaces and tabs only: a line break in a key entry is no blank to drop.
ct::Chars trimmed(ct::Chars chars) {
  auto blank = [](std::string_view c) { return c == " " || c == "\t"; };
  size_t from = 0;
  while (from < chars.size() && blank(chars[from])) ++from;
  size_t to = chars.size();
  while (to > from && blank(chars[to - 1])) --to;
  return ct::Chars(chars.begin() + static_cast<std::ptrdiff_t>(from),
                   chars.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace

SongKey::SongKey(int tonic_, bool minor_) : tonic(folded(tonic_)), minor(minor_) {}

SongKey::SongKey(const ChordKeyGuess& guess)
    : SongKey(guess.tonic, guess.mode == ChordKeyGuess::Mode::minor) {}

std::optional<SongKey> SongKey::fromText(std::string_view text) {
  ct::Chars chars = trimmed(ct::characters(text));
  if (chars.empty()) return std::nullopt;

  // Mode words at the end, tried in this order on the lower-cased text.
  static constexpr std::string_view kEndings[] = {" minor", " min", "minor", "min",
                                                  " major", " maj", "major", "maj"};
  bool minorWord = false;
  for (auto ending : kEndings) {
    const size_t n = ending.size();  // ASCII: one character per byte
    if (chars.size() <= n) continue;
    bool matches = true;
    for (size_t i = 0; i < n && matches; ++i)
      matches = ct::lowerCased(chars[chars.size() - n + i]) == ending.substr(i, 1);
    if (!matches) continue;
    minorWord = ending.find("min") != std::string_view::npos;
    chars.resize(chars.size() - n);
    break;
  }
  chars = trimmed(std::move(chars));

  const std::string normal = ChordText::normalizedInput(ct::joined(chars));
  if (ct::characters(normal).size() > 3) return std::nullopt;
  const auto reading = ChordSymbolInfo::parse(normal);
  if (!reading) return std::nullopt;
  using Q = ChordSymbolInfo::Quality;
  if ((reading->quality != Q::major && reading->quality != Q::minor) || reading->hasSeventh)
    return std::nullopt;
  return SongKey(reading->root, minorWord || reading->quality == Q::minor);
}

std::string SongKey::text() const {
  return ChordKey::named(tonic, modeOf(minor)).tonicName + (minor ? "m" : "");
}

std::string SongKey::title() const {
  return ChordText::display(text());
}

bool SongKey::flats() const {
  return ChordKey::named(tonic, modeOf(minor)).flats;
}

SongKey SongKey::transposed(int semitones) const {
  return SongKey(tonic + semitones % 12, minor);
}

int SongKey::relativeMajorTonic() const {
  return minor ? (tonic + 3) % 12 : tonic;
}

int SongKey::matchMove(const SongKey& target) const {
  const int d = folded(target.relativeMajorTonic() - relativeMajorTonic());
  return d <= 6 ? d : d - 12;
}

std::string rawValue(InstrumentKey key) {
  switch (key) {
    case InstrumentKey::concert:
      return "concert";
    case InstrumentKey::bFlat:
      return "bFlat";
    case InstrumentKey::eFlat:
      return "eFlat";
    case InstrumentKey::f:
      return "f";
    default:
      return "capo" + std::to_string(-semitones(key));
  }
}

std::optional<InstrumentKey> instrumentKey(std::string_view raw) {
  for (auto key : kAllInstrumentKeys)
    if (raw == rawValue(key)) return key;
  return std::nullopt;
}

int semitones(InstrumentKey key) {
  switch (key) {
    case InstrumentKey::concert:
      return 0;
    case InstrumentKey::bFlat:
      return 2;
    case InstrumentKey::eFlat:
      return 9;
    case InstrumentKey::f:
      return 7;
    default:
      // capo1 … capo7: the shape sounds that many frets below.
      return -(static_cast<int>(key) - static_cast<int>(InstrumentKey::capo1) + 1);
  }
}

std::string title(InstrumentKey key) {
  namespace t = texts::chords;
  switch (key) {
    case InstrumentKey::concert:
      return t::kConcert;
    case InstrumentKey::bFlat:
      return t::kBFlatInstrument;
    case InstrumentKey::eFlat:
      return t::kEFlatInstrument;
    case InstrumentKey::f:
      return t::kFInstrument;
    default:
      return fmt::format(fmt::runtime(t::kCapo), -semitones(key));
  }
}

std::string rawValue(NashvilleBase base) {
  return base == NashvilleBase::relativeMajor ? "relativeMajor" : "songKey";
}

std::optional<NashvilleBase> nashvilleBase(std::string_view raw) {
  for (auto base : kAllNashvilleBases)
    if (raw == rawValue(base)) return base;
  return std::nullopt;
}

std::string title(NashvilleBase base) {
  return base == NashvilleBase::relativeMajor ? texts::chords::kRelativeMajor
                                              : texts::chords::kSongKey;
}

std::string shortTitle(NashvilleBase base) {
  return base == NashvilleBase::relativeMajor ? texts::chords::kRelativeMajorShort
                                              : texts::chords::kSongKeyShort;
}

}  // namespace tavrin
