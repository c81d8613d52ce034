#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// A MIDI port as the mapping names it: the sequencer's identifier of the
// source (0 when not known) and its display name.
struct MIDISourceName {
  int32_t id = 0;
  std::string name;

  bool operator==(const MIDISourceName&) const = default;

  // Stored form: {"id": integer, "name": string}, both required.
  static MIDISourceName decode(const json::Reader& reader);
  json::Value encode() const;
};

// One incoming channel message as the control input hands it to the main
// thread. A note-on of velocity 0 arrives as `noteOff`.
struct MIDIControlEvent {
  enum class Kind { noteOn, noteOff, controlChange, programChange };

  Kind kind = Kind::noteOn;
  int channel = 1;  // 1 … 16
  int number = 0;   // note, controller or program, 0 … 127
  int value = 0;    // velocity or controller value; 0 for a program change
  int32_t sourceID = 0;
  std::string sourceName;
  int64_t hostNs = 0;

  MIDISourceName source() const { return {sourceID, sourceName}; }

  bool operator==(const MIDIControlEvent&) const = default;
};

}  // namespace tavrin
