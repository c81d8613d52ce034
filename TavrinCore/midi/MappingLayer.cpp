#include "TavrinCore/midi/MappingLayer.h"

#include <algorithm>
#include <functional>

#include "TavrinCore/platform/JsonRaw.h"

namespace tavrin {

namespace {

void combine(size_t& h, size_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

// The command of an entry that failed to read, when it has a readable one.
std::string commandOf(const json::Reader& entry) {
  if (!entry.isObject()) return {};
  auto c = entry.raw().find("command");
  if (c == entry.raw().end() || !c->is_string()) return {};
  return c->get<std::string>();
}

MappingLayer::KeyAssignment readKey(const json::Reader& e) {
  e.expectObject();
  MappingLayer::KeyAssignment a;
  a.command = e.string("command");
  if (auto k = e.find("key")) a.key = KeyBinding::decode(*k);
  return a;
}

MappingLayer::MIDIAssignment readMIDI(const json::Reader& e) {
  e.expectObject();
  MappingLayer::MIDIAssignment a;
  a.command = e.string("command");
  a.trigger = MIDITrigger::decode(e.object("trigger"));
  return a;
}

MappingLayer decodeLayer(const json::Reader& reader, bool strict) {
  reader.expectObject();
  MappingLayer layer;
  if (auto keys = reader.optArray("keys")) {
    for (const auto& k : *keys) {
      if (strict) {
        layer.keys.push_back(readKey(k));
        continue;
      }
      try {
        layer.keys.push_back(readKey(k));
      } catch (const Error& e) {
        MappingLayer::KeyAssignment kept;
        kept.command = commandOf(k);
        kept.unreadable = json::keptValue(k.raw());
        kept.reason = e.what();
        layer.keys.push_back(std::move(kept));
      }
    }
  }
  if (auto midi = reader.optArray("midi")) {
    for (const auto& m : *midi) {
      if (strict) {
        layer.midi.push_back(readMIDI(m));
        continue;
      }
      try {
        layer.midi.push_back(readMIDI(m));
      } catch (const Error& e) {
        MappingLayer::MIDIAssignment kept;
        kept.command = commandOf(m);
        kept.unreadable = json::keptValue(m.raw());
        kept.reason = e.what();
        layer.midi.push_back(std::move(kept));
      }
    }
  }
  return layer;
}

}  // namespace

MappingLayer::KeyAnswer MappingLayer::keyAssignment(std::string_view command) const {
  for (const auto& k : keys) {
    if (k.unreadable || k.command != command) continue;
    if (k.key) return {KeyAnswer::Kind::key, k.key};
    return {KeyAnswer::Kind::noKey, std::nullopt};
  }
  return {};
}

void MappingLayer::setKey(std::optional<KeyBinding> key, std::string_view command) {
  for (auto& k : keys) {
    if (!k.unreadable && k.command == command) {
      k.key = std::move(key);
      return;
    }
  }
  keys.push_back({std::string(command), std::move(key), std::nullopt, {}});
}

void MappingLayer::clearKey(std::string_view command) {
  std::erase_if(keys, [&](const KeyAssignment& k) { return k.command == command; });
}

std::vector<MIDITrigger> MappingLayer::triggers(std::string_view command) const {
  std::vector<MIDITrigger> out;
  for (const auto& m : midi)
    if (!m.unreadable && m.command == command) out.push_back(m.trigger);
  return out;
}

void MappingLayer::assign(const MIDITrigger& trigger, std::string_view command) {
  std::erase_if(midi,
                [&](const MIDIAssignment& m) { return !m.unreadable && m.trigger == trigger; });
  midi.push_back({std::string(command), trigger, std::nullopt, {}});
}

void MappingLayer::remove(const MIDITrigger& trigger, std::string_view command) {
  std::erase_if(midi, [&](const MIDIAssignment& m) {
    return !m.unreadable && m.command == command && m.trigger == trigger;
  });
}

void MappingLayer::replace(const MIDITrigger& old, const MIDITrigger& replacement,
                           std::string_view command) {
  bool same = old == replacement;
  std::erase_if(midi, [&](const MIDIAssignment& m) {
    if (m.unreadable || m.trigger != replacement) return false;
    return !(same && m.command == command);
  });
  for (auto& m : midi) {
    if (!m.unreadable && m.command == command && m.trigger == old) {
      m.trigger = replacement;
      return;
    }
  }
  midi.push_back({std::string(command), replacement, std::nullopt, {}});
}

std::vector<std::string> MappingLayer::unreadableEntries() const {
  std::vector<std::string> out;
  for (const auto& k : keys)
    if (k.unreadable) out.push_back(k.command + ": " + k.reason);
  for (const auto& m : midi)
    if (m.unreadable) out.push_back(m.command + ": " + m.reason);
  return out;
}

MappingLayer MappingLayer::decode(const json::Reader& reader) {
  return decodeLayer(reader, false);
}

MappingLayer MappingLayer::decodeStrict(const json::Reader& reader) {
  return decodeLayer(reader, true);
}

void MappingLayer::encodeInto(json::Value& out) const {
  if (!keys.empty()) {
    json::Value list = json::Value::array();
    for (const auto& k : keys) {
      if (k.unreadable) {
        list.push_back(*k.unreadable);
        continue;
      }
      json::Value e = json::Value::object();
      e["command"] = k.command;
      if (k.key) e["key"] = k.key->encode();
      list.push_back(std::move(e));
    }
    out["keys"] = std::move(list);
  }
  if (!midi.empty()) {
    json::Value list = json::Value::array();
    for (const auto& m : midi) {
      if (m.unreadable) {
        list.push_back(*m.unreadable);
        continue;
      }
      json::Value e = json::Value::object();
      e["command"] = m.command;
      e["trigger"] = m.trigger.encode();
      list.push_back(std::move(e));
    }
    out["midi"] = std::move(list);
  }
}

json::Value MappingLayer::encode() const {
  json::Value out = json::Value::object();
  encodeInto(out);
  return out;
}

size_t hashValue(const MappingLayer& layer) {
  size_t h = 0;
  for (const auto& k : layer.keys) {
    combine(h, std::hash<std::string>{}(k.command));
    combine(h, k.key ? hashValue(*k.key) : 0x4b);
  }
  for (const auto& m : layer.midi) {
    combine(h, std::hash<std::string>{}(m.command));
    combine(h, hashValue(m.trigger));
  }
  return h;
}

}  // namespace tavrin
