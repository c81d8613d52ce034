// A song's tempo map made from its detected beats.
#include "TavrinCore/beatmap/TempoMapDerivation.h"
#include "TavrinCore/song/Song.h"

namespace tavrin {

void Song::applyBeatMap(const BeatMap& newBeatMap) {
  // Derived first: a failure throws before anything of the song changes.
  TempoMap derived = TempoMapDerivation::map(newBeatMap);
  BeatMap linked = newBeatMap;
  linked.linkedMap = derived;
  setTempoMap(std::move(derived), LaneAnchoring::times);
  beatMap = std::move(linked);
}

bool Song::beatMapIsLinked() const {
  return beatMap && beatMap->linkedMap && *beatMap->linkedMap == tempoMap;
}

}  // namespace tavrin
