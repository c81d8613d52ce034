#include "TavrinCore/setlist/SongCrossfade.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "TavrinCore/chords/SongKey.h"
#include "TavrinCore/song/SongLength.h"
#include "TavrinCore/timebase/BarLines.h"
#include "TavrinCore/timebase/PartNames.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin::SongCrossfade {

using timemath::saturatingAdd;
using timemath::saturatingSub;

namespace {

// Counts past what a length may hold would only walk beat by beat for
// nothing: no song has that many beats before its end.
int64_t boundedBeats(int64_t count) {
  return std::min(count, CrossfadeLength::beatMax);
}

double ownRatio(const Song& song) {
  return song.warp ? song.warp->tempoRatio : 1.0;
}

int64_t ownSemitones(const Song& song) {
  return song.warp ? song.warp->semitones : 0;
}

int folded(int64_t semitones) {
  return static_cast<int>(((semitones % 12) + 12) % 12);
}

}  // namespace

std::optional<Plan> plan(int64_t end, const std::optional<CrossfadeLength>& length,
                         const TempoMap& map, double sampleRate, const std::vector<SongPart>& parts,
                         std::optional<int64_t> position) {
  if (!length || end < 1 || !(sampleRate > 0)) return std::nullopt;
  int64_t start = 0;
  switch (length->kind) {
    case CrossfadeLength::Kind::bars: {
      if (length->count < 1) return std::nullopt;
      const int64_t last = BarLines::indexAtOrAfter(map, end, sampleRate);
      start = map.tickAtBarIndex(std::max<int64_t>(saturatingSub(last, length->count), 0));
      break;
    }
    case CrossfadeLength::Kind::beats:
      if (length->count < 1) return std::nullopt;
      start = BarLines::beatsBack(map, BarLines::beatTickAtOrAfter(map, end, sampleRate),
                                  boundedBeats(length->count));
      break;
    case CrossfadeLength::Kind::fromPart: {
      const auto p = part(length->part, parts);
      if (!p) return std::nullopt;
      start = std::max<int64_t>(p->startTick, 0);
      break;
    }
  }
  const int64_t fire = std::max<int64_t>(map.frame(start, sampleRate), 0);
  if (!position || fire >= *position) {
    if (fire < end) return Plan{fire, end};
    return std::nullopt;
  }
  const auto next = BarLines::after(map, *position, sampleRate);
  if (!next || *next >= end) return std::nullopt;
  return Plan{*next, end};
}

int64_t launchSpan(int64_t fire, int64_t end, const std::optional<CrossfadeLength>& length,
                   const TempoMap& map, double sampleRate) {
  if (!length || end <= fire || !(sampleRate > 0)) return 0;
  const int64_t t = map.tickAtFrame(fire, sampleRate);
  int64_t target = t;
  switch (length->kind) {
    case CrossfadeLength::Kind::bars: {
      if (length->count < 1) return 0;
      const int64_t bar = map.barIndex(t);
      const int64_t into = t - map.tickAtBarIndex(bar);
      target = saturatingAdd(map.tickAtBarIndex(saturatingAdd(bar, length->count)), into);
      break;
    }
    case CrossfadeLength::Kind::beats:
      if (length->count < 1) return 0;
      for (int64_t i = 0; i < boundedBeats(length->count); ++i)
        target = BarLines::beatStart(map, target) + map.position(target).ticksPerBeat;
      break;
    case CrossfadeLength::Kind::fromPart:
      return std::max<int64_t>(end - fire, 0);
  }
  return std::max<int64_t>(std::min(end, map.frame(target, sampleRate)) - fire, 0);
}

int64_t barLineAtOrBefore(int64_t frame, const TempoMap& map, double sampleRate) {
  return BarLines::atOrBefore(map, frame, sampleRate);
}

std::optional<int64_t> barLineAfter(int64_t frame, const TempoMap& map, double sampleRate) {
  return BarLines::after(map, frame, sampleRate);
}

std::optional<SongPart> part(std::string_view named, const std::vector<SongPart>& parts) {
  if (auto i = PartNames::earliestNamed(named, parts)) return parts[*i];
  return std::nullopt;
}

Gains gains(double t) {
  const double u = std::isnan(t) ? 1.0 : std::clamp(t, 0.0, 1.0);
  const double theta = u * std::numbers::pi / 2;
  return {std::cos(theta), std::sin(theta)};
}

double endTempo(const Song& song) {
  const int64_t end = song.tempoMap.tickAtSeconds(SongLength::listedSeconds(song));
  return song.tempoMap.tempo(std::max<int64_t>(end - 1, 0));
}

double endRatio(const Song& song, const TempoMatch& match) {
  if (!match.back && !match.stage) return ownRatio(song) * match.factor;
  return song.matched(match).playedTime().ratioAtRecorded(SongLength::listedSeconds(song));
}

int64_t backStartBar(double overlapSeconds, const Song& songB, double factor) {
  if (!(overlapSeconds > 0.001)) return 0;
  const double ratio =
      factor != 1.0 && factor > 0 ? Warp::clampRatio(factor * ownRatio(songB)) : ownRatio(songB);
  const double s = std::max(overlapSeconds * ratio - 0.001, 0.0);
  return saturatingAdd(songB.tempoMap.barIndex(songB.tempoMap.tickAtSeconds(s)), 1);
}

std::optional<int64_t> keyMove(const Song& from, int64_t carry, const Song& into) {
  if (!from.key || !into.key) return std::nullopt;
  const auto a = SongKey::fromText(*from.key);
  const auto b = SongKey::fromText(*into.key);
  if (!a || !b) return std::nullopt;
  const SongKey soundingA = a->transposed(folded(saturatingAdd(ownSemitones(from), carry)));
  const SongKey soundingB = b->transposed(folded(ownSemitones(into)));
  // The semitones that move the incoming key onto the leaving one.
  int64_t m = soundingB.matchMove(soundingA);
  const int64_t total = saturatingAdd(ownSemitones(into), m);
  if (total > Warp::maxSemitones) m -= 12;
  if (total < Warp::minSemitones) m += 12;
  return m;
}

std::optional<size_t> Matcher::predecessor(size_t i) const {
  const auto& entries = setlist_.entries;
  for (size_t j = 0; j < entries.size(); ++j) {
    const SetlistEntry& e = entries[j];
    if (!e.matchTempo && !e.matchKey) continue;
    if (e.atEnd.kind == SongEnd::Kind::continueIntoNext) {
      if (j + 1 == i) return j;
    } else if (e.atEnd.kind == SongEnd::Kind::continueInto) {
      const auto k = std::find_if(entries.begin(), entries.end(),
                                  [&](const SetlistEntry& x) { return x.id == e.atEnd.target; });
      if (k == entries.end()) continue;
      const auto kIndex = static_cast<size_t>(k - entries.begin());
      if (kIndex != j && k->path != e.path && kIndex == i) return j;
    }
  }
  return std::nullopt;
}

std::pair<TempoMatch, bool> Matcher::matchGuarded(size_t i) {
  if (auto it = done_.find(i); it != done_.end()) return {it->second, false};
  if (open_.count(i)) return {TempoMatch::none(), true};
  open_.insert(i);
  const auto result = [&]() -> std::pair<TempoMatch, bool> {
    const auto j = predecessor(i);
    if (!j) return {TempoMatch::none(), false};
    const Song* a = song_(*j);
    const Song* b = song_(i);
    if (!a || !b) return {TempoMatch::none(), false};
    const auto [matchA, metLoop] = matchGuarded(*j);
    const SetlistEntry& e = setlist_.entries[*j];
    TempoMatch out;
    if (e.matchTempo) {
      const double b0 = b->tempoMap.tempo(0);
      const double wB = ownRatio(*b);
      if (b0 > 0 && wB > 0) {
        out.factor = endTempo(*a) * endRatio(*a, matchA) / (wB * b0);
        if (e.backToSongTempo && out.factor != 1.0) {
          const double overlap = a->crossfadeOverlap(e.crossfadeLength(a));
          out.back =
              TempoMatch::Back::make(std::max<int64_t>(backStartBar(overlap, *b, out.factor), 0),
                                     std::max<int64_t>(*e.backToSongTempo, 1));
        }
      }
    }
    if (e.matchKey) out.keyCarry = keyMove(*a, matchA.keyCarry, *b).value_or(0);
    return {out, metLoop};
  }();
  open_.erase(i);
  if (!result.second) done_[i] = result.first;
  return result;
}

TempoMatch Matcher::match(size_t entry) {
  return matchGuarded(entry).first;
}

TempoMatch match(size_t entry, const Setlist& setlist, const SongOf& song) {
  return Matcher(setlist, song).match(entry);
}

double matchFactor(size_t entry, const Setlist& setlist, const SongOf& song) {
  return match(entry, setlist, song).factor;
}

}  // namespace tavrin::SongCrossfade
