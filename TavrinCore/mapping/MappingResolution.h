#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "TavrinCore/commands/CommandTable.h"
#include "TavrinCore/commands/CommandVocabulary.h"
#include "TavrinCore/midi/KeyBinding.h"
#include "TavrinCore/midi/MIDIControlEvent.h"
#include "TavrinCore/midi/MIDITrigger.h"
#include "TavrinCore/midi/MappingLayer.h"

namespace tavrin {

// The command table's default keys, this computer's layer and the show's layer
// merged into one answer: the key every command really has, the command
// holding every key, the effective table for the dispatcher and menus, and
// the MIDI bindings with their clashes. Built on the main thread once per
// layer change; never changes afterwards.
class MappingResolution {
 public:
  // Which layer decided; higher wins.
  enum class Source { defaults = 0, mac = 1, show = 2 };
  static const char* title(Source source);

  struct KeyState {
    std::optional<KeyBinding> wanted;
    Source source = Source::defaults;
    std::optional<CommandID> takenBy;

    std::optional<KeyBinding> inForce() const { return takenBy ? std::nullopt : wanted; }
    bool operator==(const KeyState&) const = default;
  };

  struct MIDIBinding {
    CommandID command;
    MIDITrigger trigger;
    Source source = Source::mac;
    std::optional<CommandID> clash;
    bool shadowed = false;
    bool operator==(const MIDIBinding&) const = default;
  };

  struct KeyConflict {
    KeyBinding key;
    CommandID winner;
    std::vector<CommandID> losers;
    bool operator==(const KeyConflict&) const = default;
  };

  MappingResolution(CommandTable defaults, MappingLayer mac, MappingLayer show);

  const CommandTable& defaults() const { return defaults_; }
  const MappingLayer& mac() const { return mac_; }
  const MappingLayer& show() const { return show_; }
  const CommandTable& table() const { return table_; }
  const std::unordered_map<CommandID, KeyState>& states() const { return states_; }
  const std::unordered_map<KeyBinding, CommandID>& byKey() const { return byKey_; }
  const std::vector<MIDIBinding>& midi() const { return midi_; }

  std::optional<KeyState> keyState(const CommandID& id) const;
  std::optional<KeyBinding> key(const CommandID& id) const;
  std::optional<CommandID> command(const KeyBinding& key) const;
  std::vector<MIDIBinding> triggers(const CommandID& id) const;
  bool hasMIDI() const { return !midi_.empty(); }
  std::vector<KeyConflict> keyConflicts() const;
  // The printed key-command list: per group (retired left out) its title in
  // upper case, then one line per command with a key or an unshadowed MIDI
  // binding: key, tab, display title[, tab, MIDI texts joined by ", "]. Groups
  // are parted by an empty line; no line feed after the last line.
  std::string cheatSheet() const;

  // What one incoming control event runs; `previousValue` is the control's
  // last value heard. Allocates only the short result list.
  std::vector<CommandInvocation> invocations(const MIDIControlEvent& event,
                                             std::optional<int> previousValue) const;

  static bool isKeyBindable(const Command& command);
  static bool isMIDIBindable(const Command& command);
  // The computer's own commands: default keys always, winning every clash, no MIDI.
  static const std::unordered_set<CommandID>& reserved();
  // Driven by a program change of any program; the program is the argument.
  static const std::unordered_set<CommandID>& numbered();
  // Driven by a controller in value mode; the value is the argument.
  static const std::unordered_set<CommandID>& continuous();

 private:
  CommandTable defaults_;
  MappingLayer mac_;
  MappingLayer show_;
  CommandTable table_;
  std::unordered_map<CommandID, KeyState> states_;
  std::unordered_map<KeyBinding, CommandID> byKey_;
  std::vector<MIDIBinding> midi_;
};

}  // namespace tavrin
