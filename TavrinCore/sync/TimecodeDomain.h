#pragma once

#include <cstdint>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/sync/TimecodeRate.h"

namespace tavrin {

// A song's timecode origin: the rate of its timecode and the frame count that
// song time zero carries. The default is 30 fps from 01:00:00:00.
struct TimecodeDomain {
  TimecodeRate rate = TimecodeRate::fps30;
  // Frame count at `rate`, drop-frame aware.
  int64_t originFrames = 108000;

  // 30 fps, origin 01:00:00:00 (108,000 frames): the domain wherever no other
  // is given.
  static TimecodeDomain defaultDomain() { return {}; }
  // The origin counted at its own rate.
  static TimecodeDomain fromOrigin(TimecodeRate rate, const Timecode& origin);

  Timecode origin() const;
  // The frame whose label shows at a song time: the origin plus the whole
  // frames elapsed. A time a rounding error below a frame boundary counts as
  // that frame; only a negative total is held at frame 0.
  int64_t frameCount(double seconds) const;
  // Frames elapsed at a song time, unrounded and without the origin: where
  // between two frames a time lies.
  double exactFrames(double seconds) const;
  // The timecode shown at a song time, at the domain's rate.
  Timecode timecode(double seconds) const;
  // Song seconds of an absolute frame count: negative before the origin.
  double seconds(int64_t frameCount) const;
  // Song seconds of a timecode: its frame count less the origin, over the
  // domain's frames per second. Negative before the origin.
  double seconds(const Timecode& timecode) const;

  // {"origin": "01:00:00:00", "rate": "30"}: the origin is kept as text and
  // parsed at the rate read. Throws the reader's Error for a missing key, an
  // unknown rate, or an origin that is no valid timecode at that rate.
  static TimecodeDomain decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const TimecodeDomain&) const = default;
};

}  // namespace tavrin
