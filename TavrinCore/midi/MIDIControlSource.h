#pragma once

#include <optional>
#include <string>

#include "TavrinCore/midi/MIDIControlEvent.h"

namespace tavrin {

// One source of the MIDI control plan: whether the control input listens to
// it and, when not, why.
struct MIDIControlSource {
  enum class Reason { appsOwn, off, sharesOutput };

  MIDISourceName source;
  bool listened = false;
  // The role of our output the source shares a device with ("Sends",
  // "Actions out"); none when it shares none.
  std::optional<std::string> sharesOutput;
  std::optional<Reason> reason;

  bool operator==(const MIDIControlSource&) const = default;

  int32_t id() const { return source.id; }
  // "the app's own", "off in Settings › MIDI", "shares a device with Sends".
  std::optional<std::string> why() const;
};

}  // namespace tavrin
