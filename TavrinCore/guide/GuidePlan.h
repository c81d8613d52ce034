#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/guide/GuideLead.h"

namespace tavrin {

class TempoMap;
struct Song;
struct SongPart;

// One planned announcement: the word spoken from onsetTick on, announcing the
// boundary at boundaryTick (a part start, a part end or the song end). A cue
// without text is silent unless the synth fills it with a chain or jump word.
struct GuideCue {
  int64_t onsetTick = 0;
  int64_t boundaryTick = 0;
  std::optional<std::string> text;
  bool isSongEnd = false;

  bool operator==(const GuideCue&) const = default;
};

// What the spoken guide says in one song, and where, in ticks.
struct GuidePlan {
  std::vector<GuideCue> cues;      // ascending by onset, ties by boundary
  std::vector<std::string> words;  // the title first (when any), then the parts' words

  // The plan of a song; reads only its tempo map, end tick and parts. The end
  // tick given wins over the song's own; absent both, no song-end cue.
  static GuidePlan make(const Song& song, GuideLead lead, const std::optional<std::string>& title,
                        std::optional<int64_t> endTick);
  // The same from what the plan reads of a song: its tempo map, its parts in stored
  // order and its end tick. The end tick given wins over the song's own;
  // absent both, there is no song-end cue.
  static GuidePlan make(const TempoMap& map, const std::vector<SongPart>& parts,
                        std::optional<int64_t> songEndTick, GuideLead lead,
                        const std::optional<std::string>& title, std::optional<int64_t> endTick);
  // The onset tick of a cue announcing a boundary, counted back in whole beats
  // through the meters in force; -1 when no cue fits before the song's start.
  static int64_t cueTick(int64_t boundary, GuideLead lead, const TempoMap& map);

  bool operator==(const GuidePlan&) const = default;
};

}  // namespace tavrin
