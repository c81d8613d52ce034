// A song's warp as the rest of the system reads it: played time, key, label.
#include <algorithm>

#include "TavrinCore/chords/ChordKey.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/warp/Texts.h"

namespace tavrin {

int64_t Song::endFrame(const TempoMap& map, double sampleRate, int64_t longestStemFrames) const {
  Song copy = *this;
  copy.tempoMap = map;
  return copy.endFrame(sampleRate, longestStemFrames);
}

WarpTime Song::playedTime() const {
  const Warp& w = warp ? *warp : Warp::identity();
  std::vector<WarpTime::Ramp> ramps;
  ramps.reserve(w.ramps.size());
  for (const TempoReturn& r : w.ramps)
    ramps.push_back({r.toRatio, tempoMap.seconds(r.startTick), tempoMap.seconds(r.endTick)});
  return WarpTime::make(w.tempoRatio, ramps);
}

std::optional<SongKey> Song::keyOrGuess() const {
  if (key) {
    if (auto k = SongKey::fromText(*key)) return k;
  }
  std::vector<std::string> texts;
  texts.reserve(chords.regions.size());
  for (const auto& r : chords.regions) texts.push_back(r.text);
  if (auto guess = ChordKey::guess(texts)) return SongKey(*guess);
  return std::nullopt;
}

std::optional<std::string> Song::warpLabel() const {
  if (!warp) return std::nullopt;
  const Warp& w = *warp;
  if (w.tempoRatio == 1.0 && w.semitones == 0 && w.cents == 0 && w.ramps.empty() &&
      w.keySteps.empty())
    return std::nullopt;
  std::vector<std::string> parts;
  if (w.semitones != 0 || w.cents != 0) {
    std::optional<SongKey> k = w.cents == 0 ? keyOrGuess() : std::nullopt;
    if (k)
      parts.push_back(k->title() + texts::warp::kArrow +
                      k->transposed(static_cast<int>(w.semitones)).title());
    else
      parts.push_back(Warp::signedSemitones(w.semitones, w.cents));
  }
  if (w.tempoRatio != 1.0 || !w.ramps.empty()) {
    const double b = tempoMap.tempo(0);
    std::string tempo = Warp::bpmText(b) + texts::warp::kArrow + Warp::bpmText(w.tempoRatio * b);
    if (!w.ramps.empty())
      tempo += texts::warp::kReturnArrow + Warp::bpmText(w.ramps.back().toRatio * b);
    parts.push_back(std::move(tempo));
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += texts::warp::kSeparator;
    out += parts[i];
  }
  return out;
}

void Song::keepKeyChange(int64_t n) {
  if (n == 0) return;
  const Warp& old = warp ? *warp : Warp::identity();
  // Keeps away from overflow for any n: the result is clamped anyway.
  const int64_t moved = std::clamp<int64_t>(n, -100, 100) + old.semitones;
  Warp w = Warp::make(old.tempoRatio, moved, old.cents);
  if (w.tempoRatio == 1.0 && w.semitones == 0 && w.cents == 0)
    warp.reset();
  else
    warp = std::move(w);
}

}  // namespace tavrin
