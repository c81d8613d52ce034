#include "TavrinCore/shell/RigSettings.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/platform/UserDefaults.h"
#include "TavrinCore/rig/LaunchPlan.h"
#include "TavrinCore/rig/OutputCodecs.h"

namespace tavrin {

RigSettings::RigSettings(UserDefaults& defaults, RigEngineHooks hooks)
    : defaults_(defaults), hooks_(std::move(hooks)) {}

void RigSettings::updateShowRig(const std::function<void(SetlistRig&)>& change) {
  if (applyingRig || !hooks_.updateShowRig) return;
  hooks_.updateShowRig(change);
}

std::string RigSettings::portName(int64_t id, bool destination) const {
  if (id == 0 || !hooks_.midiPorts) return {};
  const RigInventory ports = hooks_.midiPorts();
  for (const auto& p : destination ? ports.destinations : ports.sources)
    if (p.id == id) return p.name;
  return {};
}

std::optional<std::string> RigSettings::outputDeviceName(const std::string& uid) const {
  if (!hooks_.outputDevices) return std::nullopt;
  for (const auto& [deviceUID, name] : hooks_.outputDevices())
    if (deviceUID == uid) return name;
  return std::nullopt;
}

void RigSettings::setLaunchQuantization(const Quantization& q) {
  if (hooks_.setShowQuantization) hooks_.setShowQuantization(q);
  defaults_.set("launchQuantization", q.label());
  updateShowRig([&](SetlistRig& rig) { rig.quantize = QuantizeSpelling::spell(q); });
}

void RigSettings::applyDisplayTheme(DisplayTheme theme) {
  defaults_.set("displayTheme", displayTheme::rawValue(theme));
  if (hooks_.setAppearance) hooks_.setAppearance(theme);
}

void RigSettings::setKeyboardSound(bool on) {
  defaults_.set("keyboardSound", on);
  if (hooks_.setKeyboardSound) hooks_.setKeyboardSound(on);
}

void RigSettings::setGuide(bool on) {
  defaults_.set("guide", on);
  if (hooks_.setGuide) hooks_.setGuide(on);
}

void RigSettings::setOutputDevice(const std::optional<std::string>& given) {
  const std::string uid = given.value_or("");
  // A pinned device that is unplugged keeps the name stored when it was
  // pinned; a new absent one is named by its id.
  std::optional<std::string> candidate;
  if (defaults_.string("outputDevice").value_or("") == uid)
    candidate = defaults_.string("outputDeviceName");
  std::string name;
  if (!uid.empty()) {
    if (auto present = outputDeviceName(uid))
      name = *present;
    else if (candidate && !candidate->empty())
      name = *candidate;
    else
      name = uid;
  }
  defaults_.set("outputDevice", uid);
  defaults_.set("outputDeviceName", name);
  if (hooks_.setOutputDevice)
    hooks_.setOutputDevice(uid.empty() ? std::nullopt : std::optional<std::string>(uid));
}

void RigSettings::setClickOutput(const OutputRouting& routing) {
  if (auto text = ClickOutputCodec::encode(routing)) defaults_.set("clickOutput", *text);
  if (hooks_.setClickRouting) hooks_.setClickRouting(routing);
  if (const auto* c = routing.channels())
    updateShowRig([&](SetlistRig& rig) {
      rig.clickOutput = SetlistRig::Channels{c->first, c->count};
    });
}

void RigSettings::setMIDIDestination(int64_t id) {
  defaults_.set("midiDestination", id);
  const std::string name = portName(id, true);
  if (hooks_.selectMIDISyncDestination) hooks_.selectMIDISyncDestination(id);
  defaults_.set("midiDestinationName", name);
  updateShowRig([&](SetlistRig& rig) { rig.midiSyncDestination = SetlistRig::MIDIPort{id, name}; });
}

void RigSettings::setMIDIActionsDestination(int64_t id) {
  defaults_.set("midiActionsDestination", id);
  const std::string name = portName(id, true);
  if (hooks_.selectActionsDestination) hooks_.selectActionsDestination(id, name);
  defaults_.set("midiActionsDestinationName", name);
  updateShowRig([&](SetlistRig& rig) {
    rig.midiActionsDestination = SetlistRig::MIDIPort{id, name};
  });
}

void RigSettings::setMIDISyncSource(int64_t id) {
  defaults_.set("midiSyncSource", id);
  const std::string name = portName(id, false);
  if (hooks_.connectMIDISyncSource) hooks_.connectMIDISyncSource(id);
  defaults_.set("midiSyncSourceName", name);
  updateShowRig([&](SetlistRig& rig) { rig.mtcSource = SetlistRig::MIDIPort{id, name}; });
}

void RigSettings::setKeyboardSoundOutput(const OutputRouting& routing) {
  if (auto text = ClickOutputCodec::encode(routing)) defaults_.set("keyboardSoundOutput", *text);
  if (hooks_.setKeyboardSoundRouting) hooks_.setKeyboardSoundRouting(routing);
}

void RigSettings::setKeyboardSoundLevel(double db) {
  const double level = LaunchPlan::clampedKeyboardLevel(db);
  defaults_.set("keyboardSoundLevel", level);
  if (hooks_.setKeyboardSoundLevel) hooks_.setKeyboardSoundLevel(level);
}

void RigSettings::setGuideOutput(const std::optional<OutputRouting>& routing) {
  defaults_.set("guideOutput", GuideOutputCodec::encode(routing));
  if (hooks_.setGuideRouting) hooks_.setGuideRouting(routing);
  updateShowRig([&](SetlistRig& rig) { rig.guideOutput = GuideOutputCodec::channels(routing); });
}

void RigSettings::setGuideLevel(double db) {
  const double level = LaunchPlan::clampedGuideLevel(db);
  defaults_.set("guideLevel", level);
  if (hooks_.setGuideLevel) hooks_.setGuideLevel(level);
}

void RigSettings::setGuideLead(GuideLead lead) {
  defaults_.set("guideLead", guideLead::rawValue(lead));
  if (hooks_.setGuideLead) hooks_.setGuideLead(lead);
}

void RigSettings::setGuideVoice(const std::optional<std::string>& voice) {
  defaults_.set("guideVoice", voice.value_or(""));
  if (hooks_.setGuideVoice) hooks_.setGuideVoice(voice);
}

bool RigSettings::launchReopensSetlist() const {
  return defaults_.boolean("launchReopensSetlist").value_or(true);
}

SetlistRig RigSettings::thisComputersRig(const StoredRigSettings& link) const {
  SetlistRig rig;
  if (auto click = ClickOutputCodec::decode(defaults_.string("clickOutput").value_or("0,2")))
    rig.clickOutput = SetlistRig::Channels{click->channels()->first, click->channels()->count};
  rig.guideOutput = GuideOutputCodec::channels(
      GuideOutputCodec::decode(defaults_.string("guideOutput").value_or("click")));
  rig.masterVolumes = SetlistRig::masterVolumesFrom(
      OutputPairGainsCodec::decode(defaults_.string("outputPairGains").value_or("")));
  auto port = [&](const char* idKey, const char* nameKey, bool destination) {
    const int64_t id = defaults_.integer(idKey).value_or(0);
    std::string name = id != 0 ? portName(id, destination) : std::string();
    if (name.empty() && id != 0) name = defaults_.string(nameKey).value_or("");
    return SetlistRig::MIDIPort{id, name};
  };
  rig.midiSyncDestination = port("midiDestination", "midiDestinationName", true);
  rig.midiActionsDestination = port("midiActionsDestination", "midiActionsDestinationName", true);
  rig.mtcSource = port("midiSyncSource", "midiSyncSourceName", false);
  rig.rigName = link.name;
  rig.rigPort = link.port;
  rig.remoteControl = link.allowRemote;
  Quantization q = Quantization::bar();
  const std::string label = defaults_.string("launchQuantization").value_or("Bar");
  for (const auto& option : Quantization::options())
    if (option.label() == label) {
      q = option;
      break;
    }
  rig.quantize = QuantizeSpelling::spell(q);
  return rig;
}

}  // namespace tavrin
