#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/osc/OSCValue.h"
#include "TavrinCore/scores/ScoreDocument.h"
#include "TavrinCore/scores/ScoreLane.h"
#include "TavrinCore/song/ActionMarker.h"
#include "TavrinCore/song/LoopCount.h"
#include "TavrinCore/song/MarkerAction.h"
#include "TavrinCore/song/SongPart.h"
#include "TavrinCore/song/TextRegion.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// The plain-text form of the lanes that hold items on the musical timeline:
// one line per item, each starting with a musical position. Readers give an
// item the id of the item it replaces when the values that identify it did
// not change. Pure functions, no state.
struct LaneText {
  LaneText() = delete;

  // The one error of every lane-text reader.
  struct ParseError {
    int64_t line = 0;  // counted from 1 over every line of the text
    std::string message;
    std::string errorDescription() const;
    bool operator==(const ParseError&) const = default;
  };

  struct Line {
    int64_t number = 0;
    int64_t start = 0;
    std::optional<int64_t> end;
    std::string rest;
    bool disabled = false;
    bool operator==(const Line&) const = default;
  };

  // "5", "5.3" or "5.3.480"; none when the text is not one or its tick does
  // not fit in 64 bits.
  static std::optional<int64_t> tick(std::string_view text, const TempoMap& map);
  static std::string position(int64_t tick, const TempoMap& map);

  // The shared line reader. Throws ParseError.
  static std::vector<Line> lines(std::string_view text, const TempoMap& map);

  // Chord and lyric lanes. Throws ParseError.
  static std::vector<TextRegion> parseRegions(std::string_view text, const TempoMap& map,
                                              std::optional<int64_t> laneEnd,
                                              const std::vector<TextRegion>& existing);
  static std::string format(const std::vector<TextRegion>& regions, const TempoMap& map);

  // The parts lane. Throws ParseError.
  static std::vector<SongPart> parseParts(std::string_view text, const TempoMap& map,
                                          std::optional<int64_t> laneEnd,
                                          const std::vector<SongPart>& existing);
  static std::string format(const std::vector<SongPart>& parts, const TempoMap& map);

  // The actions lane. Throws ParseError.
  static std::vector<ActionMarker> parseMarkers(std::string_view text, const TempoMap& map,
                                                const std::vector<SongPart>& parts,
                                                const std::vector<ActionMarker>& existing);
  static std::string format(const std::vector<ActionMarker>& markers, const TempoMap& map,
                            const std::vector<SongPart>& parts);

  // The action grammar. parseMarkerAction trims the text and reports line 1.
  static MarkerAction parseMarkerAction(std::string_view text, const std::vector<SongPart>& parts);
  static MarkerAction readAction(std::string_view text, int64_t line,
                                 const std::vector<SongPart>& parts);
  static std::string format(const MarkerAction& action, const std::vector<SongPart>& parts);
  static std::string label(const MarkerAction& action, const std::vector<SongPart>& parts);
  static std::vector<OSCValue> oscArguments(std::string_view text);

  // The alignment of a score lane: "start POSITION" and "measure NUMBER at
  // POSITION" lines, measures named by their printed numbers (or "#" and the
  // index). Without a document every anchor is written by index.
  struct Alignment {
    int64_t startTick = 0;
    std::vector<MeasureAnchor> anchors;  // sorted by measure, stable
    bool operator==(const Alignment&) const = default;
  };
  static std::string format(const ScoreLane& alignment, const TempoMap& map,
                            const ScoreDocument* document);
  // Throws ParseError.
  static Alignment parseAlignment(std::string_view text, const TempoMap& map,
                                  const ScoreDocument& document);
};

// The action words of a display kind ("chart", "prompter", "chords+lyrics",
// …, any case); none for another word. "remote" has no action word.
std::optional<DisplayKind> displayKindFromActionWord(std::string_view word);
const char* actionWord(std::optional<DisplayKind> kind);

}  // namespace tavrin
