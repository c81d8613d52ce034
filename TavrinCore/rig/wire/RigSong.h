#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/players/DisplaySwitch.h"
#include "TavrinCore/rig/wire/RigScoreLane.h"
#include "TavrinCore/song/SongPart.h"
#include "TavrinCore/song/TextLane.h"
#include "TavrinCore/sync/TimecodeDomain.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

struct Song;

// The song as the band's screens receive it: what a stage screen needs to
// follow and show it (time base, lengths, place in the set, chords, lyrics,
// parts, score lanes, key, display switches, transposition) and nothing of
// its audio. The rig publishes it as a blob; satellites place readings on it.
struct RigSong {
  Uuid id;
  std::string name;
  TempoMap tempoMap;
  TimecodeDomain timecode;
  double endSeconds = 0;
  double lengthSeconds = 0;
  int32_t index = -1;     // setlist entry, -1 when unknown
  uint32_t revision = 0;  // stamped by the rig server
  TextLane chords = TextLane::masterChords();
  std::optional<TextLane> secondaryChords;
  std::vector<TextLane> lyricLanes;
  std::vector<SongPart> parts;  // in song order
  std::vector<RigScoreLane> scoreLanes;
  std::optional<std::string> key;
  std::vector<DisplaySwitch> displaySwitches;
  int64_t transposition = 0;  // semitones

  // From a song: its own id, name, time base, lanes, parts and key; the
  // score lanes without blobs yet (the publisher fills hashes and counts).
  static RigSong from(const Song& song, double endSeconds, double lengthSeconds, int32_t index,
                      uint32_t revision, const std::optional<TimecodeDomain>& timecode,
                      int64_t transposition);

  // The index of the first part, in song order, whose span holds the tick.
  // Parts are in order of their starts.
  std::optional<int> part(int64_t tick) const {
    const int index = partAt(tick);
    return index < 0 ? std::nullopt : std::optional<int>(index);
  }
  // The same as a plain number, −1 for none: returned in a register, where
  // an optional comes back through memory and stalls the reading after it.
  int partAt(int64_t tick) const;
  // Rebuilds what part() searches in logarithmic time. The readers and
  // from() call it; whoever changes `parts` afterwards calls it again (until
  // then, a list of another length is searched part by part).
  void indexParts();
  const RigScoreLane* scoreLane(const Uuid& id) const;
  // The chords lane, then the secondary one when there is one.
  std::vector<TextLane> chordTracks() const;
  // The song without its revision, for comparing two songs by what they say.
  RigSong content() const;

  // Older rigs sent less: see the reader for what may be absent.
  static RigSong decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const RigSong&) const = default;

 private:
  // For each part, the furthest end tick among it and the parts before it.
  std::vector<int64_t> partReach_;
  // Where the search of partReach_ starts for each stretch of 2^shift ticks
  // (entry b: the first reach beyond tick b << shift), so a reading looks at
  // the few reaches of its own stretch instead of halving the whole list.
  std::vector<uint32_t> reachFrom_;
  int reachShift_ = 0;
};

}  // namespace tavrin
