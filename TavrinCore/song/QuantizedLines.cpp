#include "TavrinCore/song/QuantizedLines.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin::QuantizedLines {

namespace {

bool hasParts(const Song& song) {
  return !song.parts.empty();
}

int64_t greatestPartEnd(const Song& song) {
  int64_t end = timemath::kInt64Min;
  for (const SongPart& p : song.parts) end = std::max(end, p.endTick);
  return end;
}

}  // namespace

PartEndLine partEndLine(const Song& song, int64_t after) {
  if (auto index = song.partIndex(after)) return PartEndLine::partEnd(song.parts[*index].endTick);
  if (hasParts(song) && after >= greatestPartEnd(song)) return PartEndLine::afterLastPart();
  return PartEndLine::noPart();
}

std::optional<int64_t> nextFrame(int64_t atOrAfter, const Quantization& quantization,
                                 const Song& song, int64_t endFrame, double sampleRate) {
  if (quantization.kind == Quantization::Kind::off) return atOrAfter;
  if (!(sampleRate > 0) || !std::isfinite(sampleRate)) return std::nullopt;
  const TempoMap& map = song.tempoMap;
  const int64_t F = atOrAfter;
  const int64_t E = endFrame;
  const bool withinSong = F <= E;

  // The whole tick at or before F: lines are taken strictly after it, so a
  // frame exactly on a line gives the next one, and a frame a fraction of a
  // tick before a line gives that line.
  int64_t t = std::clamp<int64_t>(
      timemath::flooredInt64(map.exactTick(static_cast<double>(F) / sampleRate)), 0,
      TempoMap::maxTick);

  for (int step = 0; step < 8; ++step) {
    int64_t line = t;
    if (quantization.kind == Quantization::Kind::partEnd) {
      const PartEndLine part = partEndLine(song, t);
      switch (part.kind) {
        case PartEndLine::Kind::partEnd:
          line = part.endTick;
          break;
        case PartEndLine::Kind::noPart:
          line = map.nextLine(t, Quantization::bar());
          break;
        case PartEndLine::Kind::afterLastPart:
          // Past the last part the next part end is the song's end.
          if (map.frame(t, sampleRate) < E && withinSong) return E;
          line = map.nextLine(t, Quantization::bar());
          break;
      }
    } else {
      line = map.nextLine(t, quantization);
    }
    const int64_t f = map.frame(line, sampleRate);
    if (f >= F) return withinSong ? std::min(f, E) : f;
    t = line;
  }
  return std::nullopt;
}

}  // namespace tavrin::QuantizedLines
