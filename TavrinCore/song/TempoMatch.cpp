#include "TavrinCore/song/TempoMatch.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "TavrinCore/song/Song.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

using timemath::saturatingAdd;

TempoMatch::Back TempoMatch::Back::make(int64_t startBar, int64_t bars) {
  return {std::max<int64_t>(startBar, 0), std::max<int64_t>(bars, 1)};
}

const TempoMatch& TempoMatch::none() {
  static const TempoMatch match;
  return match;
}

TempoMatch TempoMatch::make(double factor, std::optional<Back> back) {
  TempoMatch m;
  m.factor = factor;
  if (factor != 1.0) m.back = back;
  return m;
}

std::vector<TempoReturn> TempoMatch::ramps(const Song& song) const {
  if (stage) return *stage;
  if (factor == 1.0 || !(factor > 0) || !back || back->bars < 1) return {};
  const TempoMap& map = song.tempoMap;
  TempoReturn r;
  r.startTick = std::max<int64_t>(map.tickAtBarIndex(back->startBar), 0);
  r.endTick = std::max(map.tickAtBarIndex(saturatingAdd(back->startBar, back->bars)), r.startTick);
  r.toRatio = Warp::clampRatio(song.warp ? song.warp->tempoRatio : 1.0);
  return {r};
}

TempoMatch TempoMatch::changed(const TempoReturn& change, const Song& song) const {
  const int64_t s = change.startTick;
  Song matched = song.matched(*this);
  const WarpTime played = matched.playedTime();
  const double atS = song.tempoMap.seconds(s);
  std::vector<TempoReturn> kept;
  for (const TempoReturn& o : ramps(song)) {
    if (o.endTick < s || (o.endTick == s && !o.isStep())) {
      kept.push_back(o);
      continue;
    }
    if (o.startTick < s) {
      double ratio = played.ratioAtRecorded(atS);
      if (!(std::isfinite(ratio) && ratio > 0)) ratio = 1.0;
      TempoReturn cut;
      cut.toRatio = ratio;
      cut.startTick = std::max<int64_t>(o.startTick, 0);
      cut.endTick = std::max(s, cut.startTick);
      kept.push_back(cut);
    }
    break;
  }
  // The played time with only the kept returns.
  Warp w = matched.warp ? *matched.warp : Warp::identity();
  w.ramps = kept;
  matched.warp = w;
  const double ratioAtS = matched.playedTime().ratioAtRecorded(atS);
  if (change.endTick != s || change.toRatio != ratioAtS) kept.push_back(change);
  TempoMatch out = *this;
  out.stage = std::move(kept);
  return out;
}

TempoMatch TempoMatch::keyChanged(const KeyStep& step) const {
  TempoMatch out = *this;
  std::erase_if(out.keySteps, [&](const KeyStep& k) { return k.tick >= step.tick; });
  const bool adds =
      out.keySteps.empty() ? step.semitones != 0 : out.keySteps.back().semitones != step.semitones;
  if (adds) out.keySteps.push_back(step);
  return out;
}

int64_t TempoMatch::keyOffset(int64_t atTick) const {
  for (auto it = keySteps.rbegin(); it != keySteps.rend(); ++it)
    if (it->tick <= atTick) return it->semitones;
  return 0;
}

double TempoMatch::ratio(int64_t afterTick, const Song& song) const {
  return song.matched(*this).playedTime().ratioAfterRecorded(song.tempoMap.seconds(afterTick));
}

Song Song::matched(double factor) const {
  Song out = *this;
  if (factor != 1.0 && factor > 0) {
    const Warp& own = warp ? *warp : Warp::identity();
    out.warp = Warp::make(factor * own.tempoRatio, own.semitones, own.cents);
  }
  return out;
}

Song Song::matched(const TempoMatch& match) const {
  Song out = matched(match.factor);
  if (match.keyCarry != 0) {
    const Warp& w = out.warp ? *out.warp : Warp::identity();
    out.warp = Warp::make(w.tempoRatio, saturatingAdd(w.semitones, match.keyCarry), w.cents);
  }
  if (!match.keySteps.empty()) {
    Warp w = out.warp ? *out.warp : Warp::identity();
    w.keySteps = match.keySteps;
    out.warp = std::move(w);
  }
  if (auto returns = match.ramps(*this); !returns.empty()) {
    Warp w = out.warp ? *out.warp : Warp::identity();
    w.ramps = std::move(returns);
    out.warp = std::move(w);
  }
  return out;
}

}  // namespace tavrin

size_t std::hash<tavrin::TempoMatch>::operator()(const tavrin::TempoMatch& m) const noexcept {
  size_t h = std::hash<double>()(m.factor);
  const auto mix = [&](size_t v) { h = h * 1000003 ^ v; };
  if (m.back) mix(std::hash<int64_t>()(m.back->startBar) * 31 + std::hash<int64_t>()(m.back->bars));
  mix(m.stage ? m.stage->size() + 1 : 0);
  if (m.stage)
    for (const auto& r : *m.stage)
      mix(std::hash<int64_t>()(r.startTick) ^ std::hash<double>()(r.toRatio));
  if (m.nudgedFrom) mix(std::hash<double>()(*m.nudgedFrom));
  for (const auto& k : m.keySteps)
    mix(std::hash<int64_t>()(k.tick) * 31 + std::hash<int64_t>()(k.semitones));
  mix(std::hash<int64_t>()(m.keyCarry));
  return h;
}
