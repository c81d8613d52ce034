#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "TavrinCore/rig/RigResolution.h"

namespace tavrin {

struct Setlist;
class RigLink;
class RigSettings;

// What applying a show's rig sets on the engine. Empty hooks are skipped.
struct ShowRigHooks {
  std::function<void(const OutputRouting&)> setClickRouting;
  std::function<void(const std::optional<OutputRouting>&)> setGuideRouting;
  // Output pairs that have a gain on the engine now, by first channel.
  std::function<std::map<int64_t, double>()> outputPairGains;
  std::function<void(double db, int64_t pairFirstChannel)> setOutputGain;
  std::function<void(int64_t)> selectMIDISyncDestination;
  std::function<void(int64_t, const std::string&)> selectActionsDestination;
  std::function<void(int64_t)> connectMIDISyncSource;
  std::function<void(const Quantization&)> setShowQuantization;
};

// Applies an opened show's rig on this computer: its own rig under "Show rig",
// else this computer's rig again under "Rig (this computer's)". Touches the
// engine and the running rig-link values only, never this computer's stored
// settings nor the show. Answers the notice of what this computer lacks (for
// a show's own rig only).
std::optional<std::string> applyShowRig(const Setlist& setlist, const std::string& showName,
                                        RigSettings& settings, RigLink& link,
                                        const ShowRigHooks& hooks, const RigInventory& inventory,
                                        const std::function<void(const std::string&)>& log);

}  // namespace tavrin
