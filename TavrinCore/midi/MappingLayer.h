#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/midi/KeyBinding.h"
#include "TavrinCore/midi/MIDITrigger.h"
#include "TavrinCore/platform/Json.h"

namespace tavrin {

// One layer of key and MIDI assignments by command id: this computer's layer
// (a key-command file) or the show's (the setlist's "mapping"). The layer
// never checks commands against the command table and never compares keys
// between commands; clashes are the resolution's business.
//
// A show must open even when one of its entries cannot be read (a bad pedal
// entry written by another build): `decode` keeps such an entry exactly as it
// was read, writes it back unchanged, and leaves it out of every question and
// edit below except `clearKey`/`remove` of its command. Key-command files are
// read with `decodeStrict`, which refuses the whole file instead.
struct MappingLayer {
  struct KeyAssignment {
    std::string command;
    std::optional<KeyBinding> key;  // none: the layer explicitly gives no key
    // Set when the entry could not be read: its stored form and the reason.
    std::optional<json::Value> unreadable;
    std::string reason;

    bool operator==(const KeyAssignment& o) const {
      return command == o.command && key == o.key && unreadable == o.unreadable;
    }
  };
  struct MIDIAssignment {
    std::string command;
    MIDITrigger trigger;
    std::optional<json::Value> unreadable;
    std::string reason;

    bool operator==(const MIDIAssignment& o) const {
      return command == o.command && trigger == o.trigger && unreadable == o.unreadable;
    }
  };

  // The three answers of `keyAssignment(for:)`.
  struct KeyAnswer {
    enum class Kind { unspecified, key, noKey };
    Kind kind = Kind::unspecified;
    std::optional<KeyBinding> key;
    bool operator==(const KeyAnswer&) const = default;
  };

  std::vector<KeyAssignment> keys;
  std::vector<MIDIAssignment> midi;

  bool operator==(const MappingLayer&) const = default;
  bool isEmpty() const { return keys.empty() && midi.empty(); }

  KeyAnswer keyAssignment(std::string_view command) const;
  void setKey(std::optional<KeyBinding> key, std::string_view command);
  void clearKey(std::string_view command);
  std::vector<MIDITrigger> triggers(std::string_view command) const;
  void assign(const MIDITrigger& trigger, std::string_view command);
  void remove(const MIDITrigger& trigger, std::string_view command);
  void replace(const MIDITrigger& old, const MIDITrigger& replacement, std::string_view command);

  // "command: reason" of every entry kept unread, in list order.
  std::vector<std::string> unreadableEntries() const;

  // Lenient: unreadable entries are kept (see above). The layer itself must
  // be an object and its lists arrays.
  static MappingLayer decode(const json::Reader& reader);
  // Any entry that cannot be read fails the whole layer.
  static MappingLayer decodeStrict(const json::Reader& reader);
  // Writes "keys"/"midi" into `out` when not empty (a key-command file holds
  // them beside its own keys).
  void encodeInto(json::Value& out) const;
  json::Value encode() const;
};

size_t hashValue(const MappingLayer& layer);

}  // namespace tavrin
