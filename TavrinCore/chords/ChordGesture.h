#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace tavrin {

// Decides from key-downs and key-ups when the held notes count as one chord:
// a chord is taken at the first release after its first key-down, with all
// that is held then, and timed by that first key-down. Owned by one user (the
// chord recorder, main thread).
struct ChordGesture {
  struct Taken {
    std::vector<int> notes;  // ascending
    int64_t startNs = 0;
    bool operator==(const Taken&) const = default;
  };

  std::set<int> held;
  bool collecting = false;
  int64_t startNs = 0;

  void noteOn(int note, int64_t atNs);
  // The time of a release does not matter: a chord is timed by its first key.
  std::optional<Taken> noteOff(int note, int64_t atNs);
  void reset();
};

}  // namespace tavrin
