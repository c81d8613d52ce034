#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrin {

// A key guessed from chord texts, named with the conventional flats or sharps.
struct ChordKeyGuess {
  enum class Mode { major, minor };

  int tonic = 0;  // pitch class 0…11
  Mode mode = Mode::major;
  std::string tonicName;  // "C", "F#", "Bb"
  bool flats = false;

  bool operator==(const ChordKeyGuess&) const = default;

  // The tonic shown with true accidentals, "m" for minor (B♭, F♯m, E♭m).
  std::string title() const;
};

// A diatonic chord offered while typing, with its Roman numeral.
struct ChordSuggestion {
  std::string name;    // Dm7
  std::string degree;  // ii

  bool operator==(const ChordSuggestion&) const = default;
  std::string id() const { return name + degree; }
};

// Key guessing and suggestions from chord chart texts; pure functions.
struct ChordKey {
  // Nothing when no word of the texts reads as a chord.
  static std::optional<ChordKeyGuess> guess(const std::vector<std::string>& texts);
  // Seven suggestions for a major key, eight for a minor key (V after v).
  static std::vector<ChordSuggestion> suggestions(const ChordKeyGuess& key, bool sevenths);

  struct Suggested {
    ChordKeyGuess key;
    std::vector<ChordSuggestion> chords;
    bool operator==(const Suggested&) const = default;
  };
  // The guessed key and its suggestions, with sevenths when at least half of
  // the chords name one.
  static std::optional<Suggested> suggestionsForChartTexts(
      const std::vector<std::string>& chartTexts);

  // How well the chords of the texts fit a key: 1 per chord of the degree's
  // quality (less for others on the scale), plus 2 each for opening and
  // closing on the tonic chord. The guess is the best-scoring key.
  static double score(const std::vector<std::string>& texts, int tonic, ChordKeyGuess::Mode mode);

  // The spelling of a key from its tonic and mode (the key-name table).
  static ChordKeyGuess named(int tonic, ChordKeyGuess::Mode mode);
};

}  // namespace tavrin
