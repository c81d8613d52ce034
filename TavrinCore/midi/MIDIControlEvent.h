#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

  // From one universal MIDI packet word: MIDI 1.0 channel voice (message
  // type 2) note off, note on (velocity 0 is a note off of value 0), control
  // change and program change (value 0); nothing for anything else. Channel
  // from bits 16-19 (+1), number from bits 8-14, value from bits 0-6.
  static std::optional<MIDIControlEvent> parse(uint32_t word, int32_t sourceID,
                                               const std::string& sourceName, int64_t hostNs);

  // "Note C3 (60) 100 · ch 2 · Pad", "CC 64 127 · ch 1", "PC 6 · ch 1 · port 7".
  std::string display() const;

  bool operator==(const MIDIControlEvent&) const = default;
};

}  // namespace tavrin
