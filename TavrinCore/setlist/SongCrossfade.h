#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongPart.h"
#include "TavrinCore/song/TempoMatch.h"
#include "TavrinCore/timebase/CrossfadeLength.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// The hand-held crossfade fader.
struct CrossfadeFader {
  // Share of the travel from the rest end a move must reach to launch.
  static constexpr double launchTravel = 0.1;
  // A move this soon after the previous crossfade ended parks the fader.
  static constexpr double launchGrace = 1.5;
};

// One song of a set crossfading into the next: where the crossfade starts and
// how long it runs, bar lines in frames, the gains, and the tempo and key
// match of the incoming song. Frames are the leaving song's, at the given
// sample rate.
namespace SongCrossfade {

struct Plan {
  int64_t fire = 0;  // where the crossfade starts
  int64_t end = 0;   // the song end
  int64_t span() const { return end - fire; }
  bool operator==(const Plan&) const = default;
};

// The crossfade at a song end. With the playhead already past the start it
// fires at the next bar line instead; none when that is at or after the end.
std::optional<Plan> plan(int64_t end, const std::optional<CrossfadeLength>& length,
                         const TempoMap& map, double sampleRate, const std::vector<SongPart>& parts,
                         std::optional<int64_t> position);
// Frames of a crossfade launched by hand at `fire`, at most up to `end`.
int64_t launchSpan(int64_t fire, int64_t end, const std::optional<CrossfadeLength>& length,
                   const TempoMap& map, double sampleRate);
int64_t barLineAtOrBefore(int64_t frame, const TempoMap& map, double sampleRate);
std::optional<int64_t> barLineAfter(int64_t frame, const TempoMap& map, double sampleRate);
// The earliest-starting part of that name (spaces, tabs and case aside).
std::optional<SongPart> part(std::string_view named, const std::vector<SongPart>& parts);

// Equal power: out = cos(t·π/2), in = sin(t·π/2), t clamped to 0 … 1 (not a
// number counts as 1).
struct Gains {
  double out = 1;
  double in = 0;
};
Gains gains(double t);

// The loaded song of an entry index, or none.
using SongOf = std::function<const Song*(size_t entry)>;

// The tempo and key match of entry i, along the chain of entries that
// continue into each other. A loop in the chain matches as none where it
// closes.
TempoMatch match(size_t entry, const Setlist& setlist, const SongOf& song);
double matchFactor(size_t entry, const Setlist& setlist, const SongOf& song);

// The same, keeping every finished match for the next entry asked about:
// one pass over a set asks each link of a chain once. Valid while the
// setlist and the songs stay as they are.
class Matcher {
 public:
  Matcher(const Setlist& setlist, SongOf song) : setlist_(setlist), song_(std::move(song)) {}
  TempoMatch match(size_t entry);

 private:
  // The match, and whether it met a loop (then it is not kept: another
  // entry of the loop would close it elsewhere).
  std::pair<TempoMatch, bool> matchGuarded(size_t entry);
  std::optional<size_t> predecessor(size_t entry) const;

  const Setlist& setlist_;
  SongOf song_;
  std::set<size_t> open_;
  std::map<size_t, TempoMatch> done_;
};

// BPM of the song's own map just before its listed end.
double endTempo(const Song& song);
// The played tempo ratio at the song's listed end under a match.
double endRatio(const Song& song, const TempoMatch& match);
// The first bar line of the incoming song after the overlap, on its own
// timeline; 0 for no overlap.
int64_t backStartBar(double overlapSeconds, const Song& songB, double factor);
// Semitones (−5 … 6, kept within the warp's range) that move the incoming
// song onto the key the leaving one sounds in; none without two keys.
std::optional<int64_t> keyMove(const Song& from, int64_t carry, const Song& into);

}  // namespace SongCrossfade

}  // namespace tavrin
