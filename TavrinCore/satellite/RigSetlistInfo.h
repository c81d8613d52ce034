#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/players/Player.h"

namespace tavrin {

// One setlist entry as a satellite receives it.
struct RigSetlistEntry {
  Uuid id;
  std::string title;
  json::Value atEnd;  // the song end in its own JSON form
  std::vector<std::string> scores;
  double seconds = 0;
  std::map<std::string, std::string> notes;

  bool operator==(const RigSetlistEntry&) const = default;
};

// The rig's setlist with the show's players, as a satellite receives it.
struct RigSetlistInfo {
  std::string name;
  std::vector<RigSetlistEntry> entries;
  uint32_t revision = 0;
  std::vector<Player> players;
  std::optional<int64_t> curfewMinute;

  // Throws the JSON reader's errors when a required key is missing.
  static RigSetlistInfo decode(const json::Reader& reader);
  bool operator==(const RigSetlistInfo&) const = default;
};

// What a satellite reads of a player's record.
namespace RigPlayerReading {
bool isScreen(const Player& p);
// display.scale, or nothing when the record has none.
std::optional<double> scale(const Player& p);
// display.look as compact JSON with sorted keys (its wire text), or nothing.
std::optional<std::string> look(const Player& p);
// displayLeadMs for a screen, 0 for a musician.
int32_t lead(const Player& p);
// songScoreLanes[entry in upper-case text].
std::optional<Uuid> songScoreLane(const Player& p, const std::optional<Uuid>& entry);
}  // namespace RigPlayerReading

}  // namespace tavrin
