#pragma once

#include <ctime>
#include <optional>

#include "TavrinCore/rig/wire/RigPosition.h"
#include "TavrinCore/rig/wire/RigSetlistInfo.h"
#include "TavrinCore/setlist/SetClock.h"

namespace tavrin::SetClock {

// The set clock of a networked screen: from its reading of the rig clock and
// the setlist the rig sent. Every number came over the network and is checked
// before it is used.
SetClockReadout readout(const std::optional<RigPosition>& position,
                        const std::optional<RigSetlistInfo>& setlist, std::time_t now,
                        const TimeZone& calendar);

}  // namespace tavrin::SetClock
