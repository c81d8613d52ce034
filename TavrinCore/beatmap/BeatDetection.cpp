#include "TavrinCore/beatmap/BeatDetection.h"

#include <algorithm>

namespace tavrin {

BeatDetection BeatDetection::doubled() const {
  BeatDetection out = *this;
  out.beats.clear();
  for (size_t i = 0; i < beats.size(); ++i) {
    out.beats.push_back(beats[i]);
    if (i + 1 < beats.size())
      out.beats.push_back(BeatMark{(beats[i].seconds + beats[i + 1].seconds) * 0.5, 0.0f});
  }
  out.tempoBPM = 2 * tempoBPM;
  out.alternatives = {tempoBPM};
  out.isAmbiguous = false;
  out.downbeatPhase =
      out.beats.empty()
          ? 0
          : std::min<int64_t>(2 * downbeatPhase, static_cast<int64_t>(out.beats.size()) - 1);
  if (gridBPM) out.gridBPM = 2 * *gridBPM;
  return out;
}

BeatDetection BeatDetection::halved() const {
  BeatDetection out = *this;
  const int64_t keep = downbeatPhase % 2;
  out.beats.clear();
  for (size_t i = 0; i < beats.size(); ++i)
    if (static_cast<int64_t>(i % 2) == keep) out.beats.push_back(beats[i]);
  out.tempoBPM = tempoBPM * 0.5;
  out.alternatives = {tempoBPM};
  out.isAmbiguous = false;
  out.downbeatPhase = (downbeatPhase - keep) / 2;
  if (gridBPM) out.gridBPM = *gridBPM * 0.5;
  return out;
}

}  // namespace tavrin
