#include "TavrinCore/midi/MacMIDIPrefs.h"

#include <algorithm>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"

namespace tavrin {

MacMIDIPrefs MacMIDIPrefs::fromData(const std::optional<std::string>& data) {
  if (!data) return {};
  try {
    const json::Value value = json::parse(*data);
    const json::Reader reader(value);
    reader.expectObject();
    MacMIDIPrefs prefs;
    for (const auto& entry : reader.array("controlFrom")) {
      entry.expectObject();
      prefs.controlFrom.push_back(
          {MIDISourceName::decode(entry.at("source")), entry.boolean("on")});
    }
    return prefs;
  } catch (const Error&) {
    // Damaged choices fall back to the defaults for every source.
    return {};
  }
}

std::string MacMIDIPrefs::data() const {
  json::Value choices = json::Value::array();
  for (const auto& c : controlFrom) {
    json::Value entry = json::Value::object();
    entry["source"] = c.source.encode();
    entry["on"] = c.on;
    choices.push_back(std::move(entry));
  }
  json::Value out = json::Value::object();
  out["controlFrom"] = std::move(choices);
  // Compact, with "/" escaped, as the settings store has always held it. A
  // '/' can only stand inside a string here, so escaping every one is safe.
  const std::string text = out.dump(-1, ' ', false, json::Value::error_handler_t::replace);
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::optional<bool> MacMIDIPrefs::choice(const MIDISourceName& source) const {
  if (source.id != 0) {
    for (const auto& c : controlFrom)
      if (c.source.id == source.id) return c.on;
  }
  if (!source.name.empty()) {
    for (const auto& c : controlFrom)
      if (c.source.name == source.name) return c.on;
  }
  return std::nullopt;
}

bool MacMIDIPrefs::listens(const MIDISourceName& source, bool sharesOutput) const {
  return choice(source).value_or(!sharesOutput);
}

void MacMIDIPrefs::set(const MIDISourceName& source, bool on) {
  std::erase_if(controlFrom, [&](const Choice& c) {
    return (source.id != 0 && c.source.id == source.id) ||
           (!source.name.empty() && c.source.name == source.name);
  });
  controlFrom.push_back({source, on});
}

}  // namespace tavrin
