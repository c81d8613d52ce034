#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/players/Player.h"

namespace tavrin {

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
