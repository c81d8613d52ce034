#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "TavrinCore/guide/GuideLead.h"
#include "TavrinCore/rig/DisplayTheme.h"
#include "TavrinCore/rig/LaunchSettings.h"
#include "TavrinCore/song/OutputRouting.h"
#include "TavrinCore/timebase/Quantization.h"

namespace tavrin {

// What the launch plan touches: the application's rig controller answers
// these with the engine, the devices and the rig link. The plan itself never
// touches a device.
class LaunchApplier {
 public:
  virtual ~LaunchApplier() = default;
  // The connected output device's name; nothing when it is not connected.
  virtual std::optional<std::string> outputDeviceName(const std::string& uid) = 0;
  virtual bool hasOpenSetlist() = 0;
  virtual bool hasSong() = 0;
  virtual bool fileExists(const std::string& path);
  virtual void applyDisplayTheme(DisplayTheme theme) = 0;
  virtual void setQuantization(const Quantization& quantization) = 0;
  virtual void selectOutputDevice(const std::string& uid) = 0;
  virtual void setIOBufferFrames(int64_t frames) = 0;
  virtual void setOutputGain(double db, int64_t pairFirstChannel) = 0;
  virtual void setClickRouting(const OutputRouting& routing) = 0;
  // Each MIDI selection answers the endpoint's name, nothing when it is absent.
  virtual std::optional<std::string> selectMIDISyncDestination(int64_t id) = 0;
  virtual std::optional<std::string> selectMIDIActionsDestination(int64_t id,
                                                                  const std::string& name) = 0;
  virtual std::optional<std::string> selectMTCSource(int64_t id) = 0;
  virtual std::optional<std::string> selectChordSource(int64_t id) = 0;
  virtual void setKeyboardSound(bool on, const OutputRouting& routing, double levelDb) = 0;
  // routing nothing: the guide plays with the click.
  virtual void setGuide(bool on, const std::optional<OutputRouting>& routing, double levelDb,
                        GuideLead lead, const std::optional<std::string>& voice);
  // Both may throw an Error whose message the plan logs.
  virtual void openSetlist(const std::string& path) = 0;
  virtual void startRigLink(const std::string& name, int64_t port, bool allowRemote,
                            const std::string& passphrase) = 0;
  virtual void loadStemFolder(const std::string& path) = 0;
  virtual void startAutoplay() = 0;
};

// The one ordered recipe of start-up: applies each launch setting through
// the applier and writes one report line per step. Main thread.
namespace LaunchPlan {

struct Outcome {
  bool stemFolderLoaded = false;
  bool setlistReopened = false;
  std::optional<std::string> outputDeviceNotice;
  bool operator==(const Outcome&) const = default;
};

// Failures to open the setlist or the stem folder are logged and the plan
// goes on; nothing escapes.
Outcome run(const LaunchSettings& settings, LaunchApplier& applier,
            const std::function<void(const std::string&)>& log);

std::string outputDeviceNotice(const std::string& name);

// Levels the launch applies: keyboard sound −60…+6 dB, spoken guide −60…+12 dB,
// as the settings operations clamp them (a hand-edited file may hold more).
double clampedKeyboardLevel(double db);
double clampedGuideLevel(double db);

}  // namespace LaunchPlan

}  // namespace tavrin
