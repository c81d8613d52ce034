#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TavrinCore/midi/MIDIFile.h"
#include "TavrinCore/song/SongPart.h"
#include "TavrinCore/song/TextRegion.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// What a song takes from a MIDI file, in the system's 960 ticks per quarter:
// its tempo map, markers for parts, lyric lines, track names, and the counts
// the import sheet shows before anything changes. Built once; never fails.
struct MIDIFileImport {
  struct TimedText {
    int64_t tick = 0;
    std::string text;
    bool operator==(const TimedText&) const = default;
  };

  std::vector<TempoEvent> tempoEvents;
  std::vector<MeterEvent> meterEvents;
  int64_t fileTempoCount = 0;
  int64_t fileSignatureCount = 0;
  int64_t movedSignatures = 0;
  int64_t skippedSignatures = 0;
  std::vector<TimedText> markers;
  std::vector<TimedText> lyricLines;
  int64_t lyricEvents = 0;
  std::vector<std::string> trackNames;
  std::vector<std::string> warnings;

  explicit MIDIFileImport(const MIDIFile& file);

  // Throws what the tempo map's validation throws.
  TempoMap tempoMap(int64_t firstBarNumber) const;
  std::optional<std::pair<double, double>> bpmRange() const;
  std::vector<SongPart> parts(const TempoMap& map, int64_t endTick) const;
  std::vector<TextRegion> lyricRegions(const TempoMap& map, int64_t lastLineBars) const;

  // Joins syllables into lines at "/", "\" and line breaks; without any such
  // mark each syllable is a line of its own.
  static std::vector<TimedText> lines(const std::vector<TimedText>& syllables);

  // A file tick in the system's ticks, rounded to the nearest (halves up),
  // saturating instead of overflowing.
  static int64_t systemTick(int64_t fileTick, int64_t ticksPerQuarter);
};

}  // namespace tavrin
