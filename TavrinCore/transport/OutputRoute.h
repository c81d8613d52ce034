#pragma once

#include <cstdint>

namespace tavrin {

// Where one signal lands on the device, from its routing word: the first
// device channel (0-based) in the bits from 8 up, the channel count in the low
// byte (0 or 1: one channel, more: a pair). A route that does not fit the
// device falls back to channel 0, and a pair without room for its second
// channel folds onto one channel, so a stale routing after a device change
// still sounds somewhere instead of writing past the output table.
struct OutputRoute {
  int first = 0;
  bool pair = false;
  bool usable = false;  // false: no output channel at all

  // Realtime safe.
  static OutputRoute of(int64_t word, int channels) noexcept {
    OutputRoute route;
    if (channels < 1) return route;
    route.usable = true;
    int64_t first = word >> 8;
    const bool wantsPair = (word & 254) != 0;
    const int64_t width = wantsPair ? 2 : 1;
    if (first < 0 || first + width > channels) first = 0;
    route.first = static_cast<int>(first);
    route.pair = wantsPair && first + 2 <= channels;
    return route;
  }
  // The word for a first channel and a channel count.
  static int64_t word(int64_t first, int64_t count) { return first * 256 + (count & 255); }
};

}  // namespace tavrin
