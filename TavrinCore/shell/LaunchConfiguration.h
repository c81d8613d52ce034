#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/rig/LaunchSettings.h"
#include "TavrinCore/rig/RigResolution.h"

namespace tavrin {

class UserDefaults;

// Builds this launch's settings: this computer's stored settings and the
// environment, a show handed over before the launch in place of the last
// one, and that show's own rig resolved against the MIDI ports present now.
// This computer's stored settings are not changed by a show.
namespace LaunchConfiguration {

struct Inputs {
  const UserDefaults* defaults = nullptr;
  StoredRigSettings rig;
  std::string homeFolder;
  std::optional<std::string> autoplayVariable;
  RigInventory inventory;
};

// Takes the first queued show file out of the queue, but only one that is
// there and reads: anything else stays queued, so opening the queue later
// reports it with the show-file commands' own messages instead of the launch
// dropping it silently.
std::optional<std::string> takePendingShow(std::vector<std::string>& queuedFiles);

LaunchSettings build(const Inputs& inputs, std::vector<std::string>& queuedFiles);

}  // namespace LaunchConfiguration

}  // namespace tavrin
