#pragma once

#include <cstdint>
#include <string>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/MarkerAction.h"

namespace tavrin {

// A marker on the actions lane: fires its action when playback reaches it.
struct ActionMarker {
  Uuid id;
  int64_t tick = 0;
  std::string name;
  MarkerAction action;
  bool isEnabled = true;  // a disabled marker stays in the song but does not fire

  static ActionMarker decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const ActionMarker&) const = default;
};

}  // namespace tavrin
