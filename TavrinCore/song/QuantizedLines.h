#pragma once

#include <cstdint>
#include <optional>

#include "TavrinCore/song/Song.h"
#include "TavrinCore/timebase/Quantization.h"

namespace tavrin {

// The end of the song part that holds a tick, as a launch line.
struct PartEndLine {
  enum class Kind {
    partEnd,        // the tick lies in a part; endTick is that part's end
    noPart,         // no part holds it: the song has none, or it lies before the last end
    afterLastPart,  // the song has parts and the tick is at or after the greatest end
  };
  Kind kind = Kind::noPart;
  int64_t endTick = 0;

  static PartEndLine partEnd(int64_t endTick) { return {Kind::partEnd, endTick}; }
  static PartEndLine noPart() { return {Kind::noPart, 0}; }
  static PartEndLine afterLastPart() { return {Kind::afterLastPart, 0}; }
  bool operator==(const PartEndLine&) const = default;
};

// Where a quantized launch or jump fires on the song's frame line. Pure
// functions of their values, usable from any thread.
namespace QuantizedLines {

// The part (first in list order) holding the tick, and where it ends.
PartEndLine partEndLine(const Song& song, int64_t after);

// The first frame at or after `atOrAfter` that lies on a line of the
// quantization: a frame exactly on a line gives the following line. While the
// frame is within the song, a line past the end frame is pulled back to it.
// Absent when no line is found within eight steps, or when the sample rate is
// not positive.
std::optional<int64_t> nextFrame(int64_t atOrAfter, const Quantization& quantization,
                                 const Song& song, int64_t endFrame, double sampleRate);

}  // namespace QuantizedLines

}  // namespace tavrin
