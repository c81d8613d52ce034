#include "TavrinCore/rig/RigAggregate.h"

#include <algorithm>

#include "TavrinCore/rig/Texts.h"

namespace tavrin::RigAggregate {

std::optional<DeviceInfo> blackHole(const std::vector<DeviceInfo>& devices) {
  for (const auto& d : devices)
    if (d.name.find(blackHoleName) != std::string::npos) return d;
  return std::nullopt;
}

std::optional<DeviceInfo> find(const std::vector<DeviceInfo>& devices) {
  for (const auto& d : devices)
    if (d.id == uid) return d;
  return std::nullopt;
}

std::pair<int64_t, int64_t> blackHoleChannels(const DeviceInfo& interface) {
  return {interface.inputChannels, interface.outputChannels};
}

Composition check(const std::vector<std::string>& subDevices,
                  const std::optional<std::string>& interface,
                  const std::optional<std::string>& loopBack,
                  const std::set<std::string>& connected) {
  using K = Composition::Kind;
  if (!loopBack || std::find(subDevices.begin(), subDevices.end(), *loopBack) == subDevices.end())
    return {K::missingBlackHole, {}};
  auto it = std::find_if(subDevices.begin(), subDevices.end(),
                         [&](const auto& s) { return s != *loopBack; });
  if (it == subDevices.end()) return {K::missingInterface, {}};
  if (!connected.count(*it)) return {K::missingInterface, *it};
  if (interface && *interface != *it) return {K::otherInterface, *it};
  return {K::fine, {}};
}

void create(const DeviceInfo&, const DeviceInfo&) {
  // No aggregate devices on this system: the documented failure, with the
  // status the hardware layer would give for an unsupported call.
  throw AudioDeviceControl::DeviceError(texts::rig::kAggregateUnavailable);
}

void destroy() {}

}  // namespace tavrin::RigAggregate
