#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/platform/audiodevice/AudioDeviceControl.h"

namespace tavrin {

// The output device: its facts, the IO buffer size the user asked for, the
// pinned device and what happens when it goes and comes back, and the
// restart after the graph's stream changed under it. Also the nested report
// of opening songs and shows.
class EngineDevice : public EngineCollaborator {
 public:
  EngineDevice(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Reads the output device's rate, rates, name and IO buffer size.
  void refreshDeviceInfo();
  // A different value asks the device for that IO buffer size.
  void setPreferredIOBufferFrames(std::optional<int64_t> frames);
  void applyPreferredIOBuffer();

  // Pins the output to the device with this UID, or back to the system
  // default with none; a change reloads the current song there.
  void setOutputDevice(std::optional<std::string> uid);
  // Moves the audio to the current output choice and reloads the current
  // song there, at the same played second.
  void reloadOnOutputDevice();
  // Points the graph at the pinned device, or leaves the system default.
  void selectOutputDevice();
  // A played position of the current song as a frame at another rate.
  int64_t frame(double forPlayedSeconds, double atRate) const;
  // The system's device list changed.
  void checkPinnedDevice();
  // The graph's stream changed under it: restart, keeping the playhead.
  void handleConfigurationChange();
  // Rebuilds the graph in place: stops, restarts, posts a fresh
  // configuration and stages the current song where it stood.
  void restartEngine();
  // Input channels of the device the output plays through (0 when none).
  int64_t ltcInputChannels() const;
  // Starts watching the device list; the handler holds the engine weakly.
  void observeDeviceList();
  void stopObserving() { listener_.reset(); }

  // Opens nest; the outermost reports its begin and end.
  void beginOpen(const std::string& title, bool eager);
  void reportOpenStep(const std::string& detail, std::optional<double> fraction, bool slow);
  void endOpen();

  // Parked by an operation that waits for the next configuration change to
  // be handled; released with true once it was, whether the restart worked.
  std::function<void(bool)> configChangeWaiter;

 private:
  // Reinstalls the current song on the output as it is now, at `frame`.
  void reloadCurrentSong(int64_t frame);

  std::shared_ptr<AudioDeviceControl::ListenerToken> listener_;
};

}  // namespace tavrin
