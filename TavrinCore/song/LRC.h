#pragma once

// Timed lyrics in the LRC text form: '[01:02.50]Some words' lines with
// optional '[key:value]' tags. Reading never fails: what does not read as a
// stamp or a tag stays in the text, is counted as skipped, or is ignored, so
// a lyric file found on the internet always gives the band something to
// look at. All functions are pure and may run on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TavrinCore/song/TextLane.h"
#include "TavrinCore/song/TextRegion.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// One time-stamped lyric line. `seconds` already has the document's offset
// applied and is never negative; an empty text marks where the line before
// it ends.
struct LRCLine {
  double seconds = 0;
  std::string text;

  bool operator==(const LRCLine&) const = default;
};

struct LRCDocument {
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> album;
  std::optional<double> lengthSeconds;
  int64_t offsetMs = 0;
  std::vector<LRCLine> lines;  // sorted by time, ties in reading order
  int64_t skipped = 0;         // lines with text but neither stamp nor tag

  // The lines with text, in order.
  std::vector<LRCLine> textLines() const;
  // At least one stamped line has text (bare stamps alone are not lyrics).
  bool isSynced() const;
  // Earliest and latest time of the lines with text.
  std::optional<std::pair<double, double>> span() const;

  bool operator==(const LRCDocument&) const = default;
};

namespace LRC {

// The least length of a region made from a line, in ticks.
inline constexpr int64_t minimumTicks = 60;

LRCDocument parse(std::string_view text);
// The text between the brackets of one stamp: m:s, m:s.ff, m:s:ff or h:m:s.
std::optional<double> seconds(std::string_view stamp);
// '[mm:ss.hh]', minutes uncapped; negative times write as zero.
std::string stamp(double seconds);
bool looksSynced(std::string_view text);
bool isTagLine(std::string_view line);

struct Placement {
  std::vector<TextRegion> regions;
  int64_t beforeStart = 0;  // lines the offset put before the song's start
};
// Lines as lyric regions on the map; the last timed line lasts lastLineBars
// bars (at least one), keeping its place in the bar.
Placement regions(const LRCDocument& document, const TempoMap& map, double offsetSeconds,
                  int64_t lastLineBars);

// The lane as LRC text, ending with a line feed.
std::string exportLane(const TextLane& lane, const TempoMap& map,
                       const std::optional<std::string>& title,
                       const std::optional<std::string>& artist,
                       std::optional<double> lengthSeconds);

}  // namespace LRC

// Value times 100, rounded half away from zero, divided by 100.
double roundedToHundredths(double value);

}  // namespace tavrin
