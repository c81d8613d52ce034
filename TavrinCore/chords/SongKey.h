#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/chords/ChordKey.h"

namespace tavrin {

// The key of a song: the reading of the song's free key text ("Bb", "a min",
// "F#m"), never stored itself.
struct SongKey {
  int tonic = 0;  // always 0…11
  bool minor = false;

  SongKey() = default;
  // The tonic is folded into 0…11 (−1 gives 11).
  SongKey(int tonic, bool minor);
  explicit SongKey(const ChordKeyGuess& guess);

  // The key a typed text names, or nothing ("Bb", "bb", "B♭ major", "A-",
  // "a min" read; "Cm7", "Csus", "H" and "" do not).
  static std::optional<SongKey> fromText(std::string_view text);

  bool operator==(const SongKey&) const = default;

  std::string text() const;   // stored form: "Bb", "F#m", "Ebm"
  std::string title() const;  // shown form: "B♭", "F♯m"
  bool flats() const;
  SongKey transposed(int semitones) const;
  int relativeMajorTonic() const;
  // Semitones −5…+6 that move this key onto the target the shortest way,
  // relative minor and major counting as the same.
  int matchMove(const SongKey& target) const;
};

// The key a band member reads chords in.
enum class InstrumentKey {
  concert,
  bFlat,
  eFlat,
  f,
  capo1,
  capo2,
  capo3,
  capo4,
  capo5,
  capo6,
  capo7
};

inline constexpr std::array<InstrumentKey, 11> kAllInstrumentKeys = {
    InstrumentKey::concert, InstrumentKey::bFlat, InstrumentKey::eFlat, InstrumentKey::f,
    InstrumentKey::capo1,   InstrumentKey::capo2, InstrumentKey::capo3, InstrumentKey::capo4,
    InstrumentKey::capo5,   InstrumentKey::capo6, InstrumentKey::capo7};

std::string rawValue(InstrumentKey key);
std::optional<InstrumentKey> instrumentKey(std::string_view raw);
// How far a concert-pitch chord moves for a player of this key.
int semitones(InstrumentKey key);
std::string title(InstrumentKey key);

// Degree 1 of Nashville numbers in a minor key.
enum class NashvilleBase { relativeMajor, songKey };

inline constexpr std::array<NashvilleBase, 2> kAllNashvilleBases = {NashvilleBase::relativeMajor,
                                                                    NashvilleBase::songKey};

std::string rawValue(NashvilleBase base);
std::optional<NashvilleBase> nashvilleBase(std::string_view raw);
std::string title(NashvilleBase base);
std::string shortTitle(NashvilleBase base);

}  // namespace tavrin
