#include "TavrinCore/mapping/MappingResolution.h"

#include <algorithm>

#include "TavrinCore/commands/CommandGroup.h"
#include "TavrinCore/mapping/MappingRows.h"
#include "TavrinCore/mapping/Texts.h"
#include "TavrinCore/platform/Text.h"

namespace tavrin {

namespace {

using Source = MappingResolution::Source;

bool isReserved(const CommandID& id) {
  return MappingResolution::reserved().count(id) > 0;
}

std::optional<MappingResolution::KeyState> wish(const MappingLayer& layer, const CommandID& id,
                                                Source source) {
  auto answer = layer.keyAssignment(id.rawValue);
  if (answer.kind == MappingLayer::KeyAnswer::Kind::unspecified) return std::nullopt;
  return MappingResolution::KeyState{answer.key, source, std::nullopt};
}

}  // namespace

const char* MappingResolution::title(Source source) {
  switch (source) {
    case Source::defaults:
      return texts::mapping::kSourceDefaults;
    case Source::mac:
      return texts::mapping::kSourceMac;
    case Source::show:
      return texts::mapping::kSourceShow;
  }
  return texts::mapping::kSourceDefaults;
}

const std::unordered_set<CommandID>& MappingResolution::reserved() {
  static const std::unordered_set<CommandID> set{"app.hide", "app.hide-others", "app.quit",
                                                 "app.minimize", "app.close-window"};
  return set;
}

const std::unordered_set<CommandID>& MappingResolution::numbered() {
  static const std::unordered_set<CommandID> set{"setlist.select", "part.jump"};
  return set;
}

const std::unordered_set<CommandID>& MappingResolution::continuous() {
  static const std::unordered_set<CommandID> set{"mode.crossfade-fader", "transport.tempo-fader"};
  return set;
}

bool MappingResolution::isKeyBindable(const Command& c) {
  return !c.argument && !isReserved(c.id);
}

bool MappingResolution::isMIDIBindable(const Command& c) {
  return isKeyBindable(c) || numbered().count(c.id) > 0 || continuous().count(c.id) > 0;
}

MappingResolution::MappingResolution(CommandTable defaults, MappingLayer mac, MappingLayer show)
    : defaults_(std::move(defaults)), mac_(std::move(mac)), show_(std::move(show)) {
  const auto& commands = defaults_.commands();

  // 1. The key each command asks for.
  for (const auto& c : commands) {
    if (states_.count(c.id)) continue;  // the first record of an id decides
    std::optional<KeyState> state;
    if (isKeyBindable(c)) {
      state = wish(show_, c.id, Source::show);
      if (!state) state = wish(mac_, c.id, Source::mac);
    }
    if (!state) state = KeyState{c.defaultKey, Source::defaults, std::nullopt};
    states_.emplace(c.id, std::move(*state));
  }

  // 2. and 3. Group the wishes by key, in table order, and pick each key's holder.
  std::unordered_map<KeyBinding, std::vector<CommandID>> groups;
  std::vector<KeyBinding> keyOrder;
  for (size_t i = 0; i < commands.size(); ++i) {
    const auto& c = commands[i];
    if (defaults_.byID().at(c.id) != i) continue;
    const auto& state = states_.at(c.id);
    if (!state.wanted) continue;
    auto [it, added] = groups.try_emplace(*state.wanted);
    if (added) keyOrder.push_back(*state.wanted);
    it->second.push_back(c.id);
  }
  for (const auto& key : keyOrder) {
    const auto& members = groups.at(key);
    CommandID winner = members.front();
    for (size_t i = 1; i < members.size(); ++i) {
      const CommandID& m = members[i];
      bool memberReserved = isReserved(m), winnerReserved = isReserved(winner);
      if (memberReserved != winnerReserved) {
        if (memberReserved) winner = m;
        continue;
      }
      if (states_.at(m).source > states_.at(winner).source) winner = m;
    }
    byKey_.emplace(key, winner);
    for (const auto& m : members)
      if (!(m == winner)) states_.at(m).takenBy = winner;
  }

  // 4. The effective table.
  std::vector<Command> effective = commands;
  for (auto& c : effective) c.key = states_.at(c.id).inForce();
  table_ = CommandTable(std::move(effective));

  // 5. MIDI bindings: the show's first, then this computer's.
  auto addBindings = [&](const MappingLayer& layer, Source source) {
    for (const auto& a : layer.midi) {
      if (a.unreadable) continue;
      const Command* c = defaults_[CommandID(a.command)];
      if (!c || !isMIDIBindable(*c)) continue;
      if (a.trigger.takesNumber() != (numbered().count(c->id) > 0)) continue;
      if (a.trigger.takesValue() != (continuous().count(c->id) > 0)) continue;
      midi_.push_back({c->id, a.trigger, source, std::nullopt, false});
    }
  };
  addBindings(show_, Source::show);
  addBindings(mac_, Source::mac);

  // 6. Clashes and shadows.
  for (auto& b : midi_) {
    for (const auto& o : midi_) {
      if (&o == &b || o.command == b.command || !o.trigger.overlaps(b.trigger)) continue;
      if (o.source == b.source) {
        if (!b.clash) b.clash = o.command;
      } else if (o.source > b.source) {
        b.clash = o.command;
        b.shadowed = true;
      }
    }
  }
}

std::optional<MappingResolution::KeyState> MappingResolution::keyState(const CommandID& id) const {
  auto it = states_.find(id);
  if (it == states_.end()) return std::nullopt;
  return it->second;
}

std::optional<KeyBinding> MappingResolution::key(const CommandID& id) const {
  auto it = states_.find(id);
  if (it == states_.end()) return std::nullopt;
  return it->second.inForce();
}

std::optional<CommandID> MappingResolution::command(const KeyBinding& key) const {
  auto it = byKey_.find(key);
  if (it == byKey_.end()) return std::nullopt;
  return it->second;
}

std::vector<MappingResolution::MIDIBinding> MappingResolution::triggers(const CommandID& id) const {
  std::vector<MIDIBinding> out;
  for (const auto& b : midi_)
    if (b.command == id) out.push_back(b);
  return out;
}

std::vector<MappingResolution::KeyConflict> MappingResolution::keyConflicts() const {
  std::vector<KeyConflict> out;
  for (const auto& [key, winner] : byKey_) {
    std::vector<CommandID> losers;
    for (size_t i = 0; i < defaults_.commands().size(); ++i) {
      const auto& c = defaults_.commands()[i];
      if (defaults_.byID().at(c.id) != i) continue;
      const auto& s = states_.at(c.id);
      if (s.takenBy && *s.takenBy == winner && s.wanted && *s.wanted == key) losers.push_back(c.id);
    }
    if (!losers.empty()) out.push_back({key, winner, std::move(losers)});
  }
  std::sort(out.begin(), out.end(), [](const KeyConflict& a, const KeyConflict& b) {
    return a.key.display() < b.key.display();
  });
  return out;
}

std::vector<CommandInvocation> MappingResolution::invocations(const MIDIControlEvent& event,
                                                              std::optional<int> previous) const {
  // A show binding of the control hides this computer's bindings of it, even
  // for an event (a release) on which it does not fire.
  Source layer = Source::mac;
  for (const auto& b : midi_) {
    if (b.source == Source::show && b.trigger.answers(event)) {
      layer = Source::show;
      break;
    }
  }
  std::vector<CommandInvocation> out;
  for (const auto& b : midi_) {
    if (b.source != layer || !b.trigger.fires(event, previous)) continue;
    std::optional<CommandArgument> argument;
    if (b.trigger.takesValue())
      argument = CommandArgument::ofDouble(std::clamp(event.value, 0, 127) / 127.0);
    else if (b.trigger.takesNumber())
      argument = CommandArgument::ofInt(event.number);
    CommandInvocation invocation(b.command, std::move(argument));
    if (std::find(out.begin(), out.end(), invocation) == out.end())
      out.push_back(std::move(invocation));
  }
  return out;
}

std::string MappingResolution::cheatSheet() const {
  std::vector<std::string> out;
  for (const auto& section : CommandGroups::ordered(defaults_)) {
    if (section.group == CommandGroup::retired) continue;
    std::vector<std::string> lines;
    for (const auto& command : section.commands) {
      std::string keyText;
      if (const auto state = states_.find(command.id); state != states_.end()) {
        if (const auto key = state->second.inForce()) keyText = key->display();
      }
      std::string midiText;
      for (const auto& binding : midi_) {
        if (binding.command != command.id || binding.shadowed) continue;
        if (!midiText.empty()) midiText += ", ";
        midiText += binding.trigger.display();
      }
      if (keyText.empty() && midiText.empty()) continue;
      std::string line = keyText + "\t" + MappingRows::title(command);
      if (!midiText.empty()) line += "\t" + midiText;
      lines.push_back(std::move(line));
    }
    if (lines.empty()) continue;
    if (!out.empty()) out.emplace_back();
    out.push_back(text::upper(CommandGroups::title(section.group)));
    for (auto& line : lines) out.push_back(std::move(line));
  }
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i > 0) text += '\n';
    text += out[i];
  }
  return text;
}

}  // namespace tavrin
