#pragma once

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// The song's own fade-in at its start and fade-out at its end.
struct SongFades {
  double inSeconds = 0;
  double outSeconds = 0;
  double inShape = 0;   // -1...1, 0 is linear
  double outShape = 0;  // -1...1

  static SongFades none() { return {}; }
  // Lengths as a file reads them back (not finite: 0); shapes brought into
  // -1...1 (not finite: 0).
  static SongFades make(double inSeconds, double outSeconds, double inShape, double outShape);

  bool isNone() const { return *this == SongFades{}; }

  static SongFades decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const SongFades&) const = default;
};

}  // namespace tavrin
