#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "TavrinCore/midi/MIDIControlEvent.h"
#include "TavrinCore/platform/Json.h"

namespace tavrin {

// What a command is bound to: a note, a controller or a program change,
// optionally limited to one channel and one port, with the fire mode that
// says which values of a controller run the command. Numbers and channels are
// kept as read; one outside the MIDI range never matches an event.
struct MIDITrigger {
  struct Message {
    enum class Kind { note, controlChange, programChange };
    Kind kind = Kind::note;
    // Note, controller or program number; none only for "any program".
    std::optional<int64_t> number;

    static Message note(int64_t n) { return {Kind::note, n}; }
    static Message controlChange(int64_t c) { return {Kind::controlChange, c}; }
    static Message programChange(std::optional<int64_t> p) { return {Kind::programChange, p}; }
    bool operator==(const Message&) const = default;
  };

  enum class Fire {
    press,       // a rising edge through 64: a button press
    eachChange,  // every change of value: a latching button or switch
    value        // every message, handing the value on: a fader or knob
  };

  // The least controller movement that counts when learning a fader.
  static constexpr int learnStep = 8;

  MIDITrigger() = default;
  explicit(false)
      MIDITrigger(Message message, std::optional<int64_t> channel = std::nullopt,
                  std::optional<MIDISourceName> source = std::nullopt, Fire fire = Fire::press);

  Message message;
  std::optional<int64_t> channel;        // 1 … 16; none: any channel
  std::optional<MIDISourceName> source;  // none: any port
  Fire fire = Fire::press;

  bool operator==(const MIDITrigger&) const = default;

  bool takesNumber() const {
    return message.kind == Message::Kind::programChange && !message.number;
  }
  bool takesValue() const {
    return message.kind == Message::Kind::controlChange && fire == Fire::value;
  }

  // The event is this trigger's control, whatever its value.
  bool answers(const MIDIControlEvent& event) const;
  // The event runs the command; `previousValue` is the control's last value
  // heard, none before the first.
  bool fires(const MIDIControlEvent& event, std::optional<int> previousValue) const;
  // The port test alone: by identifier, else by a non-empty name.
  bool matches(int32_t sourceID, const std::string& sourceName) const;

  // What MIDI learn records for a button, pad, key or program change.
  static std::optional<MIDITrigger> learned(const MIDIControlEvent& event,
                                            std::optional<int> previousValue, bool anyProgram);
  // What MIDI learn records for a fader or knob.
  static std::optional<MIDITrigger> learnedFader(const MIDIControlEvent& event);
  static bool isLearnableMove(int value, int firstValue, std::optional<int> lastHeard);

  // Some incoming message could be the control of both triggers.
  bool overlaps(const MIDITrigger& other) const;

  std::string display() const;
  // "C3" for 60: sharps only, octave of note 0 is -2.
  static std::string noteName(int64_t note);

  // Stored form: one of "note", "cc", "pc" ("any" for any program), then
  // "channel", "source" and "fire" (not `press`) where they apply.
  static MIDITrigger decode(const json::Reader& reader);
  json::Value encode() const;
};

size_t hashValue(const MIDITrigger& trigger);

}  // namespace tavrin

template <>
struct std::hash<tavrin::MIDITrigger> {
  size_t operator()(const tavrin::MIDITrigger& t) const { return tavrin::hashValue(t); }
};
