#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

// Names the notes held on a MIDI keyboard as a chord symbol, writes note
// names, and tells whether a lane's chords prefer flats or sharps. The tables
// are immutable, built once on first use, and shared by every thread.
struct ChordNaming {
  struct Template {
    std::string quality;         // suffix after the root ("" for a major triad)
    std::vector<int> required;   // intervals above the root that must sound
    std::vector<int> optional;   // intervals that may sound as well
    int rank = 0;                // lower is preferred
    std::map<int, int> degrees;  // letter steps for a bass on that interval
    bool minor = false;          // rooted in minor spelling without a preference
  };

  // The templates in table order (the order breaks ties).
  static const std::vector<Template>& templates();

  // preferFlats: true flats, false sharps, nothing for the key's defaults.
  static std::optional<std::string> name(const std::vector<int>& midiNotes,
                                         std::optional<bool> preferFlats);
  static std::string pitchNames(const std::vector<int>& midiNotes, std::optional<bool> preferFlats);
  // true flats, false sharps, nothing when undecided.
  static std::optional<bool> preferredAccidentals(const std::vector<std::string>& texts);
};

}  // namespace tavrin
