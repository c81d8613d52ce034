// The song's facts for the timecode plan and its crossfade overlap.
#include <cmath>

#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongLength.h"

namespace tavrin {

namespace {

double notNegative(double seconds) {
  return seconds >= 0 ? seconds : 0.0;  // NaN fails the test too
}

double countIn(const Song& song, double ratio) {
  if (song.countInBars < 1) return 0;
  const Meter meter = song.tempoMap.meter(0);
  const double bpm = std::max(song.tempoMap.tempo(0), 1.0);
  const double beats = static_cast<double>(song.countInBars * meter.numerator);
  return beats * 60.0 / bpm * 4.0 / static_cast<double>(meter.denominator) / ratio;
}

}  // namespace

double Song::countInSeconds() const {
  return countIn(*this, 1.0);
}

TimecodePlan::SongFacts Song::timecodeFacts() const {
  TimecodePlan::SongFacts facts;
  facts.own = timecode;
  const double ratio = warp ? warp->tempoRatio : 1.0;
  facts.countInSeconds = notNegative(countIn(*this, ratio));
  const WarpTime played = playedTime();
  facts.playedMap =
      played.ratio == 1.0 && played.ramps.empty() ? tempoMap : tempoMap.played(played);
  facts.seconds = notNegative(SongLength::playedListedSeconds(*this));
  facts.parts.reserve(parts.size());
  for (const auto& p : parts) facts.parts.push_back({p.name, p.startTick});
  return facts;
}

double Song::crossfadeOverlap(const std::optional<CrossfadeLength>& length) const {
  if (!length) return 0;
  return timecodeFacts().overlap(length);
}

}  // namespace tavrin
