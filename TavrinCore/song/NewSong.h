#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TavrinCore/song/Song.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// What the new-song panel asks for.
struct NewSongSpec {
  std::string name;
  double bpm = 120;
  Meter meter;
  std::optional<int64_t> bars;  // none: the song has no set end

  // A new empty song. Throws the tempo map's ValidationError when the tempo
  // or the meter is refused; no song is made then.
  Song song() const;

  bool operator==(const NewSongSpec&) const = default;
};

}  // namespace tavrin
