#pragma once

namespace tavrin {

// What playing a song under its warp takes. Only the pitch step so far: the
// live stretch follows key steps inside a song with it.
struct WarpPlan {
  struct PitchStep {
    double at = 0;         // played seconds of the song
    double semitones = 0;  // the material's whole pitch shift from `at` on
    bool operator==(const PitchStep&) const = default;
  };
};

}  // namespace tavrin
