#pragma once

#include <string>
#include <string_view>

namespace tavrin {

// The one grammar of chord symbols, as typed into chord lanes, read from
// scores and shown on stage. Chords are stored as text: typed text is kept in
// its normal form (ASCII "b" and "#"), and what is shown passes through the
// display form with true flat and sharp signs. Pure functions on text, any
// thread; a text that is not a chord is never altered.
struct ChordText {
  // True when the text is exactly one chord word ("N.C." in any letter case
  // counts; spaces, commas, full stops and "%" make a text no chord).
  static bool isChordWord(std::string_view text);

  // Every chord-like token rewritten to its normal form (cm7 → Cm7, C-M7 →
  // CmMaj7, C/e → C/E); separators (space, tab, line feed) and everything
  // that is not a chord come back exactly as given.
  static std::string normalizedInput(std::string_view text);

  // The accidentals of chord tokens shown as ♭ and ♯ (F#m7b5 → F♯m7♭5).
  static std::string display(std::string_view text);
};

}  // namespace tavrin
