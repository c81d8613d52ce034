#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/rig/DisplayTheme.h"
#include "TavrinCore/rig/RigResolution.h"

namespace tavrin {

class UserDefaults;

// How this computer's rig and audio are set up at start: one plain value
// filled from the stored settings and the environment, with a reopened show's
// own rig folded in. The launch plan applies it.
struct LaunchSettings {
  std::string displayTheme = "dark";
  std::string quantizationLabel = "Bar";
  std::string outputDeviceUID;
  std::string outputDeviceName;
  std::string outputPairGains;
  std::string clickOutput = "0,2";
  int64_t midiDestinationID = 0;
  int64_t midiActionsDestinationID = 0;
  std::string midiActionsDestinationName;
  int64_t midiSourceID = 0;
  int64_t chordSourceID = 0;
  bool keyboardSound = true;
  std::string keyboardSoundOutput = "0,2";
  double keyboardSoundLevelDb = 0.0;
  bool guide = false;
  std::string guideOutput = "click";
  double guideLevelDb = 0.0;
  std::string guideLead = "bar";
  std::string guideVoice;
  std::string setlistPath;
  bool reopenLastSetlist = true;
  bool rigLinkEnabled = true;
  std::string rigName;
  int64_t rigPort = 9000;
  // Remote control of the show from the network is closed until this
  // computer's user opens it.
  bool rigAllowRemote = false;
  std::string rigPassphrase;
  std::string stemFolder;
  bool autoplay = false;
  int64_t ioBufferFrames = 0;
  bool rigFromSetlist = false;
  std::vector<std::string> rigMissing;

  bool operator==(const LaunchSettings&) const = default;

  // A copy with a show's resolved rig folded in: the show's values take the
  // place of this computer's where it has them. A show may close remote
  // control but never open it: that is for the user at this computer.
  LaunchSettings overlaying(const RigResolution& resolution) const;
};

// The stored rig-link settings of this computer with the passphrase beside
// them (the passphrase never lives among the plain settings).
struct StoredRigSettings {
  std::string name;
  int64_t port = 9000;
  bool allowRemote = false;
  std::string passphrase;
  bool operator==(const StoredRigSettings&) const = default;
};

// Fills the settings from the stored ones (absent keys take the defaults
// above; stored values of the wrong type count as absent), the rig values
// given, the stem folder default under home, and $TAVRIN_AUTOPLAY ("1" only).
LaunchSettings readLaunchSettings(const UserDefaults& defaults, const StoredRigSettings& rig,
                                  const std::string& homeFolder,
                                  const std::optional<std::string>& autoplayVariable);

}  // namespace tavrin
