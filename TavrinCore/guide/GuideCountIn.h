#pragma once

#include <optional>

namespace tavrin {

// Which count-in beat speaks which number: the last bar counts every beat,
// earlier bars only their first beat (and the middle of even bars of four or
// more).
struct GuideCountIn {
  // Numbers above this have no word and stay silent.
  static constexpr int maxNumber = 16;

  // beat from 0, count-in length `of` beats, beats per bar (below 1 counts as 1).
  static std::optional<int> number(int beat, int of, int perBar) noexcept;
};

}  // namespace tavrin
