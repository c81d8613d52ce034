#include "TavrinCore/shell/ShowRig.h"

#include <set>

#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/shell/RigLink.h"
#include "TavrinCore/shell/RigSettings.h"
#include "TavrinCore/shell/Texts.h"

namespace tavrin {

namespace {

class ShellRigApplier : public RigApplier {
 public:
  ShellRigApplier(const ShowRigHooks& hooks, RigLink& link) : hooks_(hooks), link_(link) {}

  void setClickRouting(const OutputRouting& routing) override {
    if (hooks_.setClickRouting) hooks_.setClickRouting(routing);
  }
  void setGuideRouting(const std::optional<OutputRouting>& routing) override {
    if (hooks_.setGuideRouting) hooks_.setGuideRouting(routing);
  }
  // Pairs the show does not name go back to 0 dB, so no gain of the last
  // show lingers.
  void setMasterVolumes(const std::map<int64_t, double>& volumes) override {
    if (!hooks_.setOutputGain) return;
    std::set<int64_t> pairs;
    if (hooks_.outputPairGains)
      for (const auto& [pair, db] : hooks_.outputPairGains()) pairs.insert(pair);
    for (const auto& [pair, db] : volumes) pairs.insert(pair);
    for (int64_t pair : pairs) {
      auto it = volumes.find(pair);
      hooks_.setOutputGain(it == volumes.end() ? 0.0 : it->second, pair);
    }
  }
  void setMIDISyncDestination(int64_t id) override {
    if (hooks_.selectMIDISyncDestination) hooks_.selectMIDISyncDestination(id);
  }
  void setMIDIActionsDestination(int64_t id, const std::string& name) override {
    if (hooks_.selectActionsDestination) hooks_.selectActionsDestination(id, name);
  }
  void setMTCSource(int64_t id) override {
    if (hooks_.connectMIDISyncSource) hooks_.connectMIDISyncSource(id);
  }
  void setRigLink(const std::optional<std::string>& name, const std::optional<int64_t>& port,
                  const std::optional<bool>& remoteControl) override {
    link_.applyShowValues(name, port, remoteControl);
  }
  void setQuantization(const Quantization& quantization) override {
    if (hooks_.setShowQuantization) hooks_.setShowQuantization(quantization);
  }

 private:
  const ShowRigHooks& hooks_;
  RigLink& link_;
};

}  // namespace

std::optional<std::string> applyShowRig(const Setlist& setlist, const std::string& showName,
                                        RigSettings& settings, RigLink& link,
                                        const ShowRigHooks& hooks, const RigInventory& inventory,
                                        const std::function<void(const std::string&)>& log) {
  const bool own = setlist.rig.has_value();
  const SetlistRig rig = own ? *setlist.rig : settings.thisComputersRig(link.stored());
  const RigResolution resolution = RigResolution::resolve(
      rig, inventory, own ? texts::shell::kShowRigLabel : texts::shell::kThisComputersRigLabel);
  // Nothing applied now may be written back into the show.
  settings.applyingRig = true;
  ShellRigApplier applier(hooks, link);
  RigApplyPlan::run(resolution, applier, log);
  settings.applyingRig = false;
  return own ? resolution.notice(showName) : std::nullopt;
}

}  // namespace tavrin
