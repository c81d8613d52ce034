#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/midi/MIDIControlEvent.h"
#include "TavrinCore/midi/Texts.h"

namespace tavrin {

// This computer's choices of which MIDI sources may control the show, newest
// last. Stored as JSON data under the user-defaults key "midiControlFrom":
// {"controlFrom": [{"source": {"id": …, "name": …}, "on": true}, …]}.
struct MacMIDIPrefs {
  struct Choice {
    MIDISourceName source;
    bool on = false;
    bool operator==(const Choice&) const = default;
  };

  std::vector<Choice> controlFrom;

  bool operator==(const MacMIDIPrefs&) const = default;

  static constexpr const char* defaultsKey = texts::midi::kMIDIControlFromKey;

  // Missing or unreadable data gives empty prefs; nothing reaches the caller.
  static MacMIDIPrefs fromData(const std::optional<std::string>& data);
  std::string data() const;

  // The stored choice for a source: by unique id first (when not 0), then by
  // exact name (when not empty).
  std::optional<bool> choice(const MIDISourceName& source) const;
  // The stored choice, else on unless the source shares a device with one of
  // our outputs.
  bool listens(const MIDISourceName& source, bool sharesOutput) const;
  // Replaces every choice made for the source under its id or its name.
  void set(const MIDISourceName& source, bool on);
};

}  // namespace tavrin
