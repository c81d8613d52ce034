#include "TavrinCore/rig/wire/RigPosition.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin {
namespace {

// Host-time differences saturate: a hostile or restarted rig must not make a
// reading wrap around.
int64_t satSub(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

double nonNegative(double s) {
  return (std::isnan(s) || s < 0) ? 0.0 : s;
}

double clockSeconds(const RigClock& clock, int64_t at) {
  if (!std::isfinite(clock.anchorSeconds)) return 0.0;
  if (!clock.isPlaying) return nonNegative(clock.anchorSeconds);
  return nonNegative(clock.anchorSeconds +
                     static_cast<double>(satSub(at, clock.anchorHostNs)) / 1e9);
}

}  // namespace

RigPosition::RigPosition(const RigSong& song, double s, const RigClock* live, int64_t atRigHostNs)
    : RigPosition(song, s, song.tempoMap.tickAndTempoAtSeconds(s), live, atRigHostNs) {}

RigPosition::RigPosition(const RigSong& song, double s, TempoMap::TickAndTempo at,
                         const RigClock* live, int64_t atRigHostNs)
    : seconds(s),
      musical(song.tempoMap.position(at.tick)),
      timecode(Timecode::fromFrameCount(song.timecode.frameCount(s), song.timecode.rate)),
      bpm(at.bpm),
      songName(song.name),
      endSeconds(song.endSeconds),
      lengthSeconds(song.lengthSeconds),
      tick(at.tick),
      partIndex(song.part(at.tick)),
      countIn(live ? live->countIn(atRigHostNs) : std::optional<CountInState>()),
      loop(live ? loopProgress(*live) : std::optional<LoopProgress>()),
      songID(song.id) {}

RigPosition::RigPosition(const RigSong& song, const RigClock& clock, const RigClock& latest,
                         int64_t atRigHostNs)
    : RigPosition(song, clockSeconds(clock, atRigHostNs), &latest, atRigHostNs) {
  isPlaying = clock.isPlaying;
  generation = clock.generation;
  nextJump = clock.nextJump;
  songIndex = latest.songIndex;
  pendingIndex = latest.pendingIndex;
  isArmed = latest.isArmed;
  if (latest.vampPartIndex >= 0 && static_cast<size_t>(latest.vampPartIndex) < song.parts.size())
    vampPartIndex = latest.vampPartIndex;
  rigHostNs = atRigHostNs;
  setStartHostNs = latest.setStartHostNs;
}

RigPosition RigPosition::showing(const RigSong& song, const RigClock& clock, const RigClock& latest,
                                 int64_t atRigHostNs, const Retiring& retiring,
                                 std::optional<uint64_t> retiringGeneration) {
  const auto& fade = latest.crossfade ? latest.crossfade : clock.crossfade;
  if (!fade) return RigPosition(song, clock, latest, atRigHostNs);
  const int64_t switchAt = fade->midpointHostNs();
  if (atRigHostNs >= switchAt) return RigPosition(song, clock, latest, atRigHostNs);
  const RigSong* old = retiring ? retiring(fade->fromEntry) : nullptr;
  if (!old || old->index != fade->fromEntry) return RigPosition(song, clock, latest, atRigHostNs);

  RigNextJump jump;
  const auto& landing = latest.landing ? latest.landing : clock.landing;
  if (fade->held) {
    jump = RigNextJump{0, 0, -1, 0};
  } else if (landing && landing->id == clock.generation && landing->fromEntry == fade->fromEntry &&
             landing->jump.kind == 2 && landing->jump.entry == latest.songIndex) {
    jump = landing->jump;
  } else {
    const double span = std::isfinite(fade->spanSeconds) ? fade->spanSeconds : 0.0;
    jump.kind = 2;
    jump.atTick = old->tempoMap.tickAtSeconds(nonNegative(fade->fromSeconds + span / 2));
    jump.entry = latest.songIndex;
    jump.toTick = RigPosition(song, clock, latest, switchAt).tick;
  }

  const double from = std::isfinite(fade->fromSeconds) ? fade->fromSeconds : 0.0;
  RigPosition p(
      *old, nonNegative(from + static_cast<double>(satSub(atRigHostNs, fade->fireHostNs)) / 1e9),
      nullptr, atRigHostNs);
  p.isPlaying = true;
  p.isArmed = latest.isArmed;
  p.songIndex = fade->fromEntry;
  p.pendingIndex = latest.songIndex;
  p.generation = retiringGeneration ? *retiringGeneration : clock.generation - 1;
  p.nextJump = jump;
  p.rigHostNs = atRigHostNs;
  p.setStartHostNs = latest.setStartHostNs;
  return p;
}

}  // namespace tavrin
