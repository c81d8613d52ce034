#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/setlist/SetlistRig.h"
#include "TavrinCore/song/OutputRouting.h"
#include "TavrinCore/timebase/Quantization.h"

namespace tavrin {

// The MIDI endpoints this computer has now, in the order the system lists them.
struct RigInventory {
  struct Port {
    int64_t id = 0;
    std::string name;
    bool operator==(const Port&) const = default;
  };
  std::vector<Port> destinations;
  std::vector<Port> sources;
  bool operator==(const RigInventory&) const = default;
};

// A show's stored rig turned into what to apply on this computer, the report
// lines of each step, and one sentence per thing the show names that this
// computer lacks. Pure: nothing here touches a device. An absent field leaves
// this computer's setting as it is.
struct RigResolution {
  std::optional<OutputRouting> clickRouting;
  std::optional<std::string> guideOutput;
  std::optional<std::map<int64_t, double>> masterVolumes;
  std::optional<int64_t> midiDestinationID;
  std::optional<int64_t> midiActionsDestinationID;
  std::optional<std::string> midiActionsDestinationName;
  std::optional<int64_t> midiSourceID;
  std::optional<std::string> rigName;
  std::optional<int64_t> rigPort;
  std::optional<bool> remoteControl;
  std::optional<Quantization> quantization;
  std::vector<std::string> missing;
  std::vector<std::string> lines;

  bool operator==(const RigResolution&) const = default;

  // A port this computer lacks stays pinned under its stored id, so the
  // setting follows the port when it comes back.
  static RigResolution resolve(const SetlistRig& rig, const RigInventory& inventory,
                               const std::string& label);
  // What the user is told about the missing things of the show; nothing when
  // nothing is missing.
  std::optional<std::string> notice(const std::string& showName) const;
};

// Whatever applies a resolved rig (the application's rig controller).
class RigApplier {
 public:
  virtual ~RigApplier() = default;
  virtual void setClickRouting(const OutputRouting& routing) = 0;
  // Nothing: the guide plays with the click.
  virtual void setGuideRouting(const std::optional<OutputRouting>& routing) = 0;
  virtual void setMasterVolumes(const std::map<int64_t, double>& volumes) = 0;
  virtual void setMIDISyncDestination(int64_t id) = 0;
  virtual void setMIDIActionsDestination(int64_t id, const std::string& name) = 0;
  virtual void setMTCSource(int64_t id) = 0;
  virtual void setRigLink(const std::optional<std::string>& name,
                          const std::optional<int64_t>& port,
                          const std::optional<bool>& remoteControl) = 0;
  virtual void setQuantization(const Quantization& quantization) = 0;
};

namespace RigApplyPlan {
// Logs the resolution's lines, then applies each present field once.
void run(const RigResolution& resolution, RigApplier& applier,
         const std::function<void(const std::string&)>& log);
}  // namespace RigApplyPlan

// "out 1–2 -3.0 dB" items of master gains joined by " · ", keys ascending.
std::string masterGainsText(const std::map<int64_t, double>& gains);

}  // namespace tavrin
