#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tavrin {

// What the tick-placed lanes keep when a song's tempo map is replaced: their
// bars (they move in time with the new tempo, the audio stays) or their
// times (they move to new ticks, in step with the audio).
enum class LaneAnchoring { bars, times };

inline constexpr std::array<LaneAnchoring, 2> kAllLaneAnchorings = {LaneAnchoring::bars,
                                                                    LaneAnchoring::times};

const char* rawValue(LaneAnchoring anchoring);
// "bars" or "times" exactly; anything else gives none.
std::optional<LaneAnchoring> laneAnchoring(std::string_view raw);
// "Keep their bars", "Keep their times".
const char* title(LaneAnchoring anchoring);

}  // namespace tavrin
