#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "TavrinCore/platform/Error.h"

namespace tavrin {

// What a Standard MIDI File (bare, or wrapped in RIFF) gives a song: its
// tempo changes, time signatures, markers, lyrics, texts and track names, each
// at its absolute tick. Channel messages and SysEx are skipped.
//
// The reader is tolerant: only a file that is not a MIDI file, is timed in
// SMPTE frames or holds no track is refused. Any other defect keeps what was
// read and adds one warning sentence; a track stops at its first defect.
struct MIDIFile {
  struct Tempo {
    int64_t microsPerQuarter = 0;  // never 0
    bool operator==(const Tempo&) const = default;
  };
  struct TimeSignature {
    int64_t numerator = 4;
    int64_t denominator = 4;  // 1 … 64
    bool operator==(const TimeSignature&) const = default;
  };
  struct Marker {
    std::string text;
    bool operator==(const Marker&) const = default;
  };
  struct Cue {
    std::string text;
    bool operator==(const Cue&) const = default;
  };
  struct Lyric {
    std::string text;
    bool operator==(const Lyric&) const = default;
  };
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct TrackName {
    std::string text;
    bool operator==(const TrackName&) const = default;
  };
  using Kind = std::variant<Tempo, TimeSignature, Marker, Cue, Lyric, Text, TrackName>;

  struct Event {
    int64_t tick = 0;
    int64_t track = 0;
    Kind kind;
    bool operator==(const Event&) const = default;
  };

  // The three refusals; their messages are the user's texts.
  struct ParseError : Error {
    enum class Case { notAMIDIFile, smpteTiming, noTracks };
    explicit ParseError(Case c);
    Case which;
  };

  int64_t format = 1;
  int64_t ticksPerQuarter = 480;
  int64_t trackCount = 0;  // "MTrk" chunks read, not the header's number
  std::vector<Event> events;
  std::vector<std::string> warnings;

  bool operator==(const MIDIFile&) const = default;

  // Each track's first name (earliest tick, then file order).
  std::map<int64_t, std::string> trackNames() const;

  // Pure: no file access, safe on any thread. Throws only ParseError.
  static MIDIFile parse(std::span<const uint8_t> data);
};

size_t hashValue(const MIDIFile::Kind& kind);
size_t hashValue(const MIDIFile::Event& event);

}  // namespace tavrin
