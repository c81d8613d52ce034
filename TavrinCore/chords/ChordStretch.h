#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// A run of bars of chords typed in one go with bar lines ("| C - G | Am | % |"),
// which the editor's chord entry turns into chord regions bar by bar.
struct ChordStretch {
  struct Slot {
    enum class Kind { chord, hold };
    Kind kind = Kind::hold;
    std::string text;  // the chord word as typed (chord slots only)

    static Slot chord(std::string text) { return {Kind::chord, std::move(text)}; }
    static Slot hold() { return {Kind::hold, {}}; }
    bool isChord() const { return kind == Kind::chord; }
    bool operator==(const Slot& other) const {
      return kind == other.kind && (kind == Kind::hold || text == other.text);
    }
  };

  // One inner list per bar. A stretch from parse has at least one bar, and
  // its first slot is a chord.
  std::vector<std::vector<Slot>> bars;

  bool operator==(const ChordStretch&) const = default;

  // The text read as a stretch, or nothing: a single chord without a bar
  // line, an unknown word, a repeat with no bar before it or a stretch that
  // starts with a hold is no stretch.
  static std::optional<ChordStretch> parse(std::string_view text);

  int64_t chordCount() const;

  // Tick offsets of `count` slots inside a bar of `span` ticks whose beats
  // last `beat` ticks: on whole beats when there are enough of them, else
  // spread evenly.
  static std::vector<int64_t> slotOffsets(int64_t count, int64_t span, int64_t beat);
};

}  // namespace tavrin
