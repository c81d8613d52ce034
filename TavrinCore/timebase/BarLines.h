#pragma once

#include <cstdint>
#include <optional>

namespace tavrin {

class TempoMap;

// Bar and beat lines of a tempo map counted in sample frames: where a
// crossfade between songs starts and where a hand-launched one lands. A
// frame's tick is rounded to the nearest tick and a tick's frame to the
// nearest frame, so the searches check the rounded frames again.
namespace BarLines {

// The start of the beat holding a tick (ticks below 0 count as 0).
int64_t beatStart(const TempoMap& map, int64_t tick);
// `count` beat lines back from a tick: each step goes to the start of the
// beat holding the tick before; never below 0.
int64_t beatsBack(const TempoMap& map, int64_t tick, int64_t count);

// The frame of the last bar line at or before a frame (0 below frame 1).
int64_t atOrBefore(const TempoMap& map, int64_t frame, double sampleRate);
// The frame of the first bar line after a frame; none when four bars on
// still do not lie after it (a frame beyond the longest song).
std::optional<int64_t> after(const TempoMap& map, int64_t frame, double sampleRate);
// The index of the first bar line at or after a frame: a song that ends on a
// bar line gets that line, one that ends inside a bar the line after it.
int64_t indexAtOrAfter(const TempoMap& map, int64_t frame, double sampleRate);
// The tick of the first beat line at or after a frame.
int64_t beatTickAtOrAfter(const TempoMap& map, int64_t frame, double sampleRate);

}  // namespace BarLines

}  // namespace tavrin
