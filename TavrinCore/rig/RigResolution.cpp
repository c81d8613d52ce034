#include "TavrinCore/rig/RigResolution.h"

#include <algorithm>

#include <fmt/format.h>

#include "TavrinCore/platform/AppName.h"
#include "TavrinCore/rig/OutputCodecs.h"
#include "TavrinCore/rig/Texts.h"
#include "TavrinCore/song/TrackMix.h"

namespace tavrin {

namespace T = texts::rigResolution;

namespace {

// Stored channels as this computer plays them: never a negative first
// channel, one or two channels.
OutputRouting clampedChannels(const SetlistRig::Channels& stored) {
  return OutputRouting::deviceChannels(std::max<int64_t>(0, stored.first),
                                       stored.count <= 1 ? 1 : 2);
}

bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  });
}

struct PortRole {
  const char* role;
  const char* noneText;
  std::string consequence;
};

int64_t resolvePort(const SetlistRig::MIDIPort& stored,
                    const std::vector<RigInventory::Port>& ports, const PortRole& role,
                    const std::string& label, RigResolution& out) {
  const std::string shown =
      stored.name.empty() ? fmt::format(fmt::runtime(T::kPortShownID), stored.id) : stored.name;
  if (stored.id == 0) {
    out.lines.push_back(fmt::format(fmt::runtime(T::kPortNone), label, role.role, role.noneText));
    return 0;
  }
  const auto byID = std::find_if(ports.begin(), ports.end(),
                                 [&](const RigInventory::Port& p) { return p.id == stored.id; });
  if (byID != ports.end()) {
    out.lines.push_back(fmt::format(fmt::runtime(T::kPortFound), label, role.role, shown));
    return stored.id;
  }
  if (!stored.name.empty()) {
    const auto byName = std::find_if(ports.begin(), ports.end(), [&](const RigInventory::Port& p) {
      return p.name == stored.name;
    });
    if (byName != ports.end()) {
      out.lines.push_back(fmt::format(fmt::runtime(T::kPortByName), label, role.role, stored.name));
      return byName->id;
    }
  }
  out.missing.push_back(
      fmt::format(fmt::runtime(T::kPortMissing), role.role, shown, role.consequence));
  out.lines.push_back(
      fmt::format(fmt::runtime(T::kPortMissingLine), label, role.role, shown, role.consequence));
  return stored.id;
}

}  // namespace

std::string masterGainsText(const std::map<int64_t, double>& gains) {
  std::string text;
  for (const auto& [key, db] : gains) {
    if (!text.empty()) text += T::kMasterJoin;
    text += fmt::format(fmt::runtime(T::kMasterItem), key + 1, key + 2, db);
  }
  return text;
}

RigResolution RigResolution::resolve(const SetlistRig& rig, const RigInventory& inventory,
                                     const std::string& label) {
  RigResolution out;
  if (rig.clickOutput) {
    out.clickRouting = clampedChannels(*rig.clickOutput);
    out.lines.push_back(
        fmt::format(fmt::runtime(T::kClick), label, routingLabel(*out.clickRouting)));
  }
  if (rig.guideOutput) {
    if (rig.guideOutput->count == 0) {
      out.guideOutput = GuideOutputCodec::withClick;
      out.lines.push_back(fmt::format(fmt::runtime(T::kGuideWithClick), label));
    } else {
      const OutputRouting routing = clampedChannels(*rig.guideOutput);
      out.guideOutput = GuideOutputCodec::encode(routing);
      out.lines.push_back(fmt::format(fmt::runtime(T::kGuideOut), label, routingLabel(routing)));
    }
  }
  if (auto table = rig.masterVolumeTable()) {
    const std::string text = table->empty() ? std::string(T::kMasterFlat) : masterGainsText(*table);
    out.masterVolumes = std::move(*table);
    out.lines.push_back(fmt::format(fmt::runtime(T::kMaster), label, text));
  }
  if (rig.midiSyncDestination) {
    const PortRole role{T::kSyncRole, T::kSyncNone,
                        fmt::format(fmt::runtime(T::kSyncConsequence), AppName::mac)};
    out.midiDestinationID =
        resolvePort(*rig.midiSyncDestination, inventory.destinations, role, label, out);
  }
  if (rig.midiActionsDestination) {
    const PortRole role{T::kActionsRole, T::kActionsNone, T::kActionsConsequence};
    out.midiActionsDestinationID =
        resolvePort(*rig.midiActionsDestination, inventory.destinations, role, label, out);
    out.midiActionsDestinationName = rig.midiActionsDestination->name;
  }
  if (rig.mtcSource) {
    const PortRole role{T::kMTCRole, T::kMTCNone, T::kMTCConsequence};
    out.midiSourceID = resolvePort(*rig.mtcSource, inventory.sources, role, label, out);
  }

  std::vector<std::string> linkParts;
  if (rig.rigName && !blank(*rig.rigName)) {
    out.rigName = *rig.rigName;
    linkParts.push_back(fmt::format(fmt::runtime(T::kRigLinkName), *rig.rigName));
  }
  if (rig.rigPort && *rig.rigPort >= 1 && *rig.rigPort <= 65535) {
    out.rigPort = *rig.rigPort;
    linkParts.push_back(fmt::format(fmt::runtime(T::kRigLinkPort), *rig.rigPort));
  }
  if (rig.remoteControl) {
    out.remoteControl = *rig.remoteControl;
    linkParts.push_back(*rig.remoteControl ? T::kRigLinkRemoteOn : T::kRigLinkRemoteOff);
  }
  if (!linkParts.empty()) {
    std::string joined = linkParts.front();
    for (size_t i = 1; i < linkParts.size(); ++i) joined += ", " + linkParts[i];
    out.lines.push_back(fmt::format(fmt::runtime(T::kRigLink), label, joined));
  }

  if (rig.quantize) {
    if (auto q = QuantizeSpelling::parse(*rig.quantize)) {
      out.quantization = *q;
      out.lines.push_back(fmt::format(fmt::runtime(T::kQuantize), label, q->label()));
    }
  }
  return out;
}

std::optional<std::string> RigResolution::notice(const std::string& showName) const {
  if (missing.empty()) return std::nullopt;
  std::string text = fmt::format(fmt::runtime(T::kNoticeHead), showName);
  text += "\n\n";
  for (size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) text += '\n';
    text += T::kNoticeBullet + missing[i];
  }
  text += "\n\n";
  text += T::kNoticeTail;
  return text;
}

namespace RigApplyPlan {

void run(const RigResolution& r, RigApplier& applier,
         const std::function<void(const std::string&)>& log) {
  for (const auto& line : r.lines) log(line);
  if (r.clickRouting) applier.setClickRouting(*r.clickRouting);
  if (r.guideOutput) applier.setGuideRouting(GuideOutputCodec::decode(*r.guideOutput));
  if (r.masterVolumes) applier.setMasterVolumes(*r.masterVolumes);
  if (r.midiDestinationID) applier.setMIDISyncDestination(*r.midiDestinationID);
  if (r.midiActionsDestinationID)
    applier.setMIDIActionsDestination(*r.midiActionsDestinationID,
                                      r.midiActionsDestinationName.value_or(""));
  if (r.midiSourceID) applier.setMTCSource(*r.midiSourceID);
  if (r.rigName || r.rigPort || r.remoteControl)
    applier.setRigLink(r.rigName, r.rigPort, r.remoteControl);
  if (r.quantization) applier.setQuantization(*r.quantization);
}

}  // namespace RigApplyPlan

}  // namespace tavrin
