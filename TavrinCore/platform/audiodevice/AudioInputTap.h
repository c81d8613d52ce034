#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/realtime/AtomicInt64.h"

namespace tavrin {

namespace audiodevice {
class LayerDevice;
}

// Taps one input channel of a device and hands every block of it, with its
// sample time and host time, to a handler on the device's IO thread (the
// engine reads incoming LTC this way). The channel is an atomic cell the
// caller owns and may change at any time.
class AudioInputTap {
 public:
  // IO thread: must be realtime-safe. `samples` is reused every cycle.
  using Handler = std::function<void(const float* samples, int64_t frames, int64_t sampleTime,
                                     uint64_t hostTime)>;

  static constexpr int64_t scratchFrames = 16384;

  // Throws AudioDeviceControl::DeviceError when the device has no inputs.
  AudioInputTap(uint32_t deviceID, AtomicInt64& channel, Handler handler,
                HostClock& clock = SystemHostClock::shared());
  ~AudioInputTap();
  AudioInputTap(const AudioInputTap&) = delete;
  AudioInputTap& operator=(const AudioInputTap&) = delete;

  void start();
  void stop();

  uint32_t deviceID() const { return deviceID_; }
  int64_t channelCount() const { return channelCount_; }
  double sampleRate() const { return sampleRate_; }
  double latencySeconds() const { return latencySeconds_; }
  const AtomicInt64& callbacks() const { return *callbacks_; }
  bool running() const { return running_; }

 private:
  struct Shared;

  uint32_t deviceID_;
  int64_t channelCount_ = 0;
  double sampleRate_ = 0;
  double latencySeconds_ = 0;
  std::unique_ptr<AtomicInt64> callbacks_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<audiodevice::LayerDevice> device_;
  std::optional<int> procID_;
  bool running_ = false;
};

}  // namespace tavrin
