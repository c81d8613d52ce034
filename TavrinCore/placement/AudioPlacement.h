#pragma once

#include <cstdint>
#include <optional>

#include "TavrinCore/placement/CrossfadeSpan.h"

namespace tavrin {

// A stretch of a source file placed on the song's frame line: song frames
// songStart ..< songEnd play the source from fileStart on. Source 0 is the
// track's own file, n ≥ 1 the n-th of its extra files.
struct AudioPlacement {
  int64_t songStart = 0;
  int64_t songEnd = 0;
  int64_t fileStart = 0;
  int64_t source = 0;
  std::optional<CrossfadeSpan> crossfade;

  // The placement that plays nothing.
  static AudioPlacement empty() { return {}; }

  int64_t fileFrame(int64_t songFrame) const noexcept {
    return fileStart + (songFrame - songStart);
  }

  bool operator==(const AudioPlacement&) const = default;
};

}  // namespace tavrin
