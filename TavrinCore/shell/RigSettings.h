#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/guide/GuideLead.h"
#include "TavrinCore/rig/DisplayTheme.h"
#include "TavrinCore/rig/LaunchSettings.h"
#include "TavrinCore/rig/RigResolution.h"
#include "TavrinCore/setlist/SetlistRig.h"
#include "TavrinCore/song/OutputRouting.h"
#include "TavrinCore/timebase/Quantization.h"

namespace tavrin {

class UserDefaults;

// What the settings operations set on the engine and the open show. Each hook
// may be left empty (no engine yet): the setting is then only stored.
struct RigEngineHooks {
  std::function<void(const Quantization&)> setShowQuantization;
  std::function<void(DisplayTheme)> setAppearance;
  std::function<void(bool)> setKeyboardSound;
  std::function<void(bool)> setGuide;
  std::function<void(const std::optional<std::string>&)> setOutputDevice;
  std::function<void(const OutputRouting&)> setClickRouting;
  std::function<void(int64_t)> selectMIDISyncDestination;
  std::function<void(int64_t, const std::string&)> selectActionsDestination;
  std::function<void(int64_t)> connectMIDISyncSource;
  std::function<void(const OutputRouting&)> setKeyboardSoundRouting;
  std::function<void(double)> setKeyboardSoundLevel;
  std::function<void(const std::optional<OutputRouting>&)> setGuideRouting;
  std::function<void(double)> setGuideLevel;
  std::function<void(GuideLead)> setGuideLead;
  std::function<void(const std::optional<std::string>&)> setGuideVoice;
  // Devices and ports present now: output devices by (uid, name), MIDI ports.
  std::function<std::vector<std::pair<std::string, std::string>>()> outputDevices;
  std::function<RigInventory()> midiPorts;
  // Hands a change to the open show's rig; absent without an open show.
  std::function<void(const std::function<void(SetlistRig&)>&)> updateShowRig;
};

// The rig controller's settings operations: each stores this computer's
// setting, sets it on the engine, then writes it into the open show's rig
// (skipped while a show's rig is being applied, so the show's own values are
// never written back into it). Main thread.
class RigSettings {
 public:
  RigSettings(UserDefaults& defaults, RigEngineHooks hooks);

  void setLaunchQuantization(const Quantization& quantization);
  void applyDisplayTheme(DisplayTheme theme);
  void setKeyboardSound(bool on);
  void setGuide(bool on);
  // uid nothing or empty: the system default.
  void setOutputDevice(const std::optional<std::string>& uid);
  void setClickOutput(const OutputRouting& routing);
  void setMIDIDestination(int64_t id);
  void setMIDIActionsDestination(int64_t id);
  void setMIDISyncSource(int64_t id);
  void setKeyboardSoundOutput(const OutputRouting& routing);
  void setKeyboardSoundLevel(double db);  // −60…+6 dB
  // nothing: the guide plays with the click.
  void setGuideOutput(const std::optional<OutputRouting>& routing);
  void setGuideLevel(double db);  // −60…+12 dB
  void setGuideLead(GuideLead lead);
  void setGuideVoice(const std::optional<std::string>& voice);

  bool launchReopensSetlist() const;
  // This computer's rig as a show would store it (master gains at 0 dB left
  // out), for a show without a rig of its own and for the preflight.
  SetlistRig thisComputersRig(const StoredRigSettings& link) const;

  // Set while a show's rig is applied.
  bool applyingRig = false;

 private:
  void updateShowRig(const std::function<void(SetlistRig&)>& change);
  std::string portName(int64_t id, bool destination) const;
  std::optional<std::string> outputDeviceName(const std::string& uid) const;

  UserDefaults& defaults_;
  RigEngineHooks hooks_;
};

}  // namespace tavrin
