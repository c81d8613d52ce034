#include "TavrinCore/rig/LaunchSettings.h"

#include <filesystem>

#include <fmt/format.h>

#include "TavrinCore/platform/AppName.h"
#include "TavrinCore/platform/UserDefaults.h"
#include "TavrinCore/rig/OutputCodecs.h"
#include "TavrinCore/rig/Texts.h"

namespace tavrin {

LaunchSettings LaunchSettings::overlaying(const RigResolution& r) const {
  LaunchSettings out = *this;
  if (r.clickRouting) {
    if (auto text = ClickOutputCodec::encode(*r.clickRouting)) out.clickOutput = *text;
  }
  if (r.guideOutput) out.guideOutput = *r.guideOutput;
  if (r.masterVolumes) out.outputPairGains = OutputPairGainsCodec::encode(*r.masterVolumes);
  if (r.midiDestinationID) out.midiDestinationID = *r.midiDestinationID;
  if (r.midiActionsDestinationID) {
    out.midiActionsDestinationID = *r.midiActionsDestinationID;
    out.midiActionsDestinationName = r.midiActionsDestinationName.value_or("");
  }
  if (r.midiSourceID) out.midiSourceID = *r.midiSourceID;
  if (r.rigName && !r.rigName->empty()) out.rigName = *r.rigName;
  if (r.rigPort) out.rigPort = *r.rigPort;
  if (r.remoteControl) out.rigAllowRemote = out.rigAllowRemote && *r.remoteControl;
  if (r.quantization) out.quantizationLabel = r.quantization->label();
  out.rigMissing = r.missing;
  out.rigFromSetlist = true;
  return out;
}

namespace {

std::string text(const UserDefaults& d, const char* key, const std::string& absent) {
  return d.string(key).value_or(absent);
}
int64_t integer(const UserDefaults& d, const char* key, int64_t absent) {
  return d.integer(key).value_or(absent);
}
double number(const UserDefaults& d, const char* key, double absent) {
  return d.number(key).value_or(absent);
}
bool boolean(const UserDefaults& d, const char* key, bool absent) {
  return d.boolean(key).value_or(absent);
}

}  // namespace

LaunchSettings readLaunchSettings(const UserDefaults& d, const StoredRigSettings& rig,
                                  const std::string& homeFolder,
                                  const std::optional<std::string>& autoplayVariable) {
  LaunchSettings s;
  s.displayTheme = text(d, "displayTheme", s.displayTheme);
  s.quantizationLabel = text(d, "launchQuantization", s.quantizationLabel);
  s.outputDeviceUID = text(d, "outputDevice", s.outputDeviceUID);
  s.outputDeviceName = text(d, "outputDeviceName", s.outputDeviceName);
  s.outputPairGains = text(d, "outputPairGains", s.outputPairGains);
  s.clickOutput = text(d, "clickOutput", s.clickOutput);
  s.midiDestinationID = integer(d, "midiDestination", s.midiDestinationID);
  s.midiActionsDestinationID = integer(d, "midiActionsDestination", s.midiActionsDestinationID);
  s.midiActionsDestinationName =
      text(d, "midiActionsDestinationName", s.midiActionsDestinationName);
  s.midiSourceID = integer(d, "midiSyncSource", s.midiSourceID);
  s.chordSourceID = integer(d, "chordInputSource", s.chordSourceID);
  s.keyboardSound = boolean(d, "keyboardSound", s.keyboardSound);
  s.keyboardSoundOutput = text(d, "keyboardSoundOutput", s.keyboardSoundOutput);
  s.keyboardSoundLevelDb = number(d, "keyboardSoundLevel", s.keyboardSoundLevelDb);
  s.guide = boolean(d, "guide", s.guide);
  s.guideOutput = text(d, "guideOutput", s.guideOutput);
  s.guideLevelDb = number(d, "guideLevel", s.guideLevelDb);
  s.guideLead = text(d, "guideLead", s.guideLead);
  s.guideVoice = text(d, "guideVoice", s.guideVoice);
  s.setlistPath = text(d, "setlistPath", s.setlistPath);
  s.reopenLastSetlist = boolean(d, "launchReopensSetlist", s.reopenLastSetlist);
  s.rigLinkEnabled = boolean(d, "rigLinkEnabled", s.rigLinkEnabled);
  s.rigName = rig.name;
  s.rigPort = rig.port;
  s.rigAllowRemote = rig.allowRemote;
  s.rigPassphrase = rig.passphrase;
  const std::string stems = text(d, "stemFolder", "");
  s.stemFolder = !stems.empty()
                     ? stems
                     : (std::filesystem::path(homeFolder) /
                        fmt::format(fmt::runtime(texts::launch::kStemFolderName), AppName::mac))
                           .string();
  s.autoplay = autoplayVariable == "1";
  s.ioBufferFrames = integer(d, "ioBufferFrames", s.ioBufferFrames);
  return s;
}

}  // namespace tavrin
