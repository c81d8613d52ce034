#pragma once

#include <cstdint>

#include "TavrinCore/platform/Lv2Host.h"

namespace tavrin {

// The system's sample delay, built in: a stereo delay by a whole number of
// frames, with no feedback and nothing mixed dry. A band uses it to line a
// track up with another source (a video, a sound from the stage), so the
// delay is the effect itself and not latency: it reports none, and the mix
// does not read ahead to take it back out.
struct SampleDelay {
  static constexpr const char* uri = "urn:tavrin:effect:sample-delay";
  // Its one control: the delay in frames at the unit's rate.
  static constexpr const char* delaySymbol = "delayFrames";
  static constexpr int64_t maxDelayFrames = 96000;

  // The plug-in's description, ports and maker, as the host registers it.
  static lv2::BuiltInPlugin plugin();
};

}  // namespace tavrin
