#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/song/Warp.h"

namespace tavrin {

struct Song;

// How a song plays in a set relative to the song before it: a tempo factor
// on top of its own ratio, the way back to its own tempo, explicit tempo
// returns and key steps made while it plays, and the semitones that carry
// the previous song's key. Applied through Song::matched, which changes the
// song's warp and never its tempo map.
struct TempoMatch {
  // Back to the song's own tempo over `bars` bars from bar index `startBar`.
  struct Back {
    int64_t startBar = 0;
    int64_t bars = 1;
    // Raises a negative start to 0 and a length below 1 to 1.
    static Back make(int64_t startBar, int64_t bars);
    bool operator==(const Back&) const = default;
  };

  double factor = 1;
  std::optional<Back> back;
  // When present, these returns replace the one `back` gives.
  std::optional<std::vector<TempoReturn>> stage;
  std::optional<double> nudgedFrom;  // the BPM before a tempo nudge
  std::vector<KeyStep> keySteps;     // in tick order
  int64_t keyCarry = 0;

  static const TempoMatch& none();
  // The back is dropped with a factor of exactly 1.
  static TempoMatch make(double factor, std::optional<Back> back);

  // The tempo returns the song plays under this match.
  std::vector<TempoReturn> ramps(const Song& song) const;
  // A tempo change made while playing: returns ending before its start stay
  // (one running across it is cut there), later ones go, and the change is
  // added unless it is a step to the ratio already playing.
  TempoMatch changed(const TempoReturn& change, const Song& song) const;
  // A key change made while playing: later steps go; a step to the key in
  // force adds nothing.
  TempoMatch keyChanged(const KeyStep& step) const;
  int64_t keyOffset(int64_t atTick) const;
  // The ratio the song as matched plays just after a tick.
  double ratio(int64_t afterTick, const Song& song) const;

  bool operator==(const TempoMatch&) const = default;
};

// What the engine shows of pending tempo and key changes.
struct TempoNudgeShown {
  double fromBPM = 0;
  double toBPM = 0;
  bool waiting = false;
  bool operator==(const TempoNudgeShown&) const = default;
};

struct KeyChangeShown {
  int64_t semitones = 0;
  std::optional<std::string> fromKey;
  std::optional<std::string> toKey;
  bool waiting = false;
  bool operator==(const KeyChangeShown&) const = default;
};

struct TempoFaderShown {
  double place = 0;
  std::optional<double> fader;
  bool held = false;
  bool operator==(const TempoFaderShown&) const = default;
};

enum class TempoReturnState { none, ready, ramping };

}  // namespace tavrin

template <>
struct std::hash<tavrin::TempoMatch> {
  size_t operator()(const tavrin::TempoMatch& m) const noexcept;
};
