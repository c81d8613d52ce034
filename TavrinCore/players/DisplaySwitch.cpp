#include "TavrinCore/players/DisplaySwitch.h"

#include <algorithm>
#include <variant>

#include "TavrinCore/song/Song.h"

namespace tavrin {

namespace {

// Spaces and tabs only: a line break in a player's name is the user's own.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::vector<DisplaySwitch> DisplaySwitch::of(const Song& song) {
  std::vector<DisplaySwitch> out;
  for (const auto& marker : song.markers) {
    if (!marker.isEnabled) continue;
    const auto* display = std::get_if<MarkerAction::Display>(&marker.action.value);
    if (!display) continue;
    out.push_back({std::max<int64_t>(marker.tick, 0), trimmed(display->player), display->kind});
  }
  return out;
}

DisplaySwitch DisplaySwitch::decode(const json::Reader& reader) {
  DisplaySwitch s;
  s.tick = reader.integer("tick");
  s.player = reader.optString("player").value_or("");
  if (auto raw = reader.lenientString("kind")) s.kind = displayKind(*raw);
  return s;
}

json::Value DisplaySwitch::encode() const {
  json::Value v = json::Value::object();
  v["tick"] = tick;
  if (!player.empty()) v["player"] = player;
  if (kind) v["kind"] = rawValue(*kind);
  return v;
}

}  // namespace tavrin
