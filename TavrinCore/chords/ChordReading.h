#pragma once

#include <optional>
#include <string>

#include "TavrinCore/chords/SongKey.h"
#include "TavrinCore/platform/Json.h"

namespace tavrin {

// How one band member reads the chords of a song: transposed for a B♭, E♭ or
// F instrument, as capo shapes, or as Nashville numbers. Stored with the
// player in the show file.
struct ChordReading {
  InstrumentKey instrument = InstrumentKey::concert;
  bool numbers = false;
  NashvilleBase base = NashvilleBase::relativeMajor;

  bool operator==(const ChordReading&) const = default;

  static ChordReading concert() { return {}; }
  bool isStandard() const { return *this == ChordReading{}; }
  // Only then does a player's lane differ from the song's.
  bool changesChords() const { return instrument != InstrumentKey::concert || numbers; }

  // The label of the reading on the player's stage screen, or nothing for
  // plain concert chords.
  std::optional<std::string> bandLabel(const std::optional<SongKey>& key) const;

  // Lenient key by key: a missing key, a wrong type or an unknown value gives
  // that field's default. Only a value that is not an object is refused.
  static ChordReading decode(const json::Reader& reader);
  // Writes only the fields that differ from the standard reading.
  json::Value encode() const;
};

}  // namespace tavrin
