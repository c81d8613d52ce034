#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/chords/SongKey.h"
#include "TavrinCore/song/TextLane.h"

namespace tavrin {

struct ChordReading;

// Rewrites the chord words of a text: moved by semitones and spelled for the
// song's key, respelt on other letters at the same pitch, or written as
// Nashville numbers. Words that are not chords, "N.C.", lyrics, bar lines and
// the separators between words come out exactly as they went in. Pure
// functions on text, any thread.
struct ChordTranspose {
  // One chord word read for rewriting.
  struct Word {
    struct Bass {
      int pc = 0;
      int letter = 0;
      std::string tail;  // everything written after the bass note
      bool operator==(const Bass&) const = default;
    };
    std::string open;  // "(" or empty
    int rootPC = 0;
    int rootLetter = 0;   // C = 0 … B = 6
    std::string quality;  // all between root and bass, as in the normal form
    std::optional<Bass> bass;
    bool bassOnly = false;
    bool operator==(const Word&) const = default;
  };

  // A player's reading of a chord lane: the lane with only its region texts
  // changed, and whether Nashville numbers found no typed key.
  struct Reading {
    TextLane lane;
    bool noKey = false;
    bool operator==(const Reading&) const = default;
  };

  // key: the key of the text before the move, for scale-degree spelling;
  // flats: the spelling when there is no key or the key's letter fails.
  static std::string transpose(std::string_view text, int semitones, bool flats,
                               std::optional<SongKey> key);
  static std::string respell(std::string_view text, int letters, bool flats);
  static std::string nashville(std::string_view text, const SongKey& key, NashvilleBase base);

  // The key chords are spelled against: the typed key when it reads, else
  // one guessed from the lane's texts.
  static std::optional<SongKey> songKey(const std::optional<std::string>& typed,
                                        const TextLane& lane);
  // The lane as a player with this reading reads it.
  static Reading apply(const ChordReading& reading, const TextLane& lane,
                       const std::optional<std::string>& songKey);

  static std::optional<Word> readWord(std::string_view token);
};

}  // namespace tavrin
