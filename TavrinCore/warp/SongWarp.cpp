// What a song's warp means with its chords: the key and the label.
#include "TavrinCore/warp/SongWarp.h"

#include "TavrinCore/chords/ChordKey.h"
#include "TavrinCore/song/Texts.h"

namespace tavrin::SongWarp {

std::optional<SongKey> keyOrGuess(const Song& song) {
  if (song.key) {
    if (auto k = SongKey::fromText(*song.key)) return k;
  }
  std::vector<std::string> texts;
  texts.reserve(song.chords.regions.size());
  for (const auto& r : song.chords.regions) texts.push_back(r.text);
  if (auto guess = ChordKey::guess(texts)) return SongKey(*guess);
  return std::nullopt;
}

std::optional<std::string> warpLabel(const Song& song) {
  if (!song.warp) return std::nullopt;
  const Warp& w = *song.warp;
  if (w.tempoRatio == 1.0 && w.semitones == 0 && w.cents == 0 && w.ramps.empty() &&
      w.keySteps.empty())
    return std::nullopt;
  std::vector<std::string> parts;
  if (w.semitones != 0 || w.cents != 0) {
    std::optional<SongKey> k = w.cents == 0 ? keyOrGuess(song) : std::nullopt;
    if (k)
      parts.push_back(k->title() + texts::warp::kArrow +
                      k->transposed(static_cast<int>(w.semitones)).title());
    else
      parts.push_back(Warp::signedSemitones(w.semitones, w.cents));
  }
  if (w.tempoRatio != 1.0 || !w.ramps.empty()) {
    const double b = song.tempoMap.tempo(0);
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

}  // namespace tavrin::SongWarp
