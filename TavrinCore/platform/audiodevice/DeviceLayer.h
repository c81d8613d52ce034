#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TavrinCore/platform/audiodevice/AudioTypes.h"

namespace tavrin::audiodevice {

// One audio device of the layer: hardware through ALSA/RtAudio or the null
// device. Everything but the IO procedures runs on ordinary threads.
class LayerDevice {
 public:
  virtual ~LayerDevice() = default;
  virtual uint32_t id() const = 0;
  virtual std::optional<std::string> uid() const = 0;
  virtual std::optional<std::string> name() const = 0;
  // Channels of each stream of the scope, in order; absent when unreadable.
  virtual std::optional<std::vector<uint32_t>> streams(Scope scope) const = 0;

  virtual int32_t sampleRate(double& rate) const = 0;
  virtual int32_t setSampleRate(double rate) = 0;
  virtual int32_t sampleRateRanges(std::vector<std::pair<double, double>>& ranges) const = 0;
  virtual int32_t bufferSize(uint32_t& frames) const = 0;
  virtual int32_t setBufferSize(uint32_t frames) = 0;
  virtual int32_t bufferRange(double& low, double& high) const = 0;
  virtual int32_t latency(Scope scope, uint32_t& frames) const = 0;
  virtual int32_t safetyOffset(Scope scope, uint32_t& frames) const = 0;

  virtual int32_t createIOProc(IOProc proc, int& procID) = 0;
  virtual int32_t startIOProc(int procID) = 0;
  // Returns once the procedure is no longer being called.
  virtual int32_t stopIOProc(int procID) = 0;
  virtual int32_t destroyIOProc(int procID) = 0;
};

// The system's audio devices.
class DeviceLayer {
 public:
  virtual ~DeviceLayer() = default;
  // Absent when the list cannot be read.
  virtual std::optional<std::vector<std::shared_ptr<LayerDevice>>> devices() = 0;
  virtual std::shared_ptr<LayerDevice> find(uint32_t id) = 0;
  virtual int32_t defaultOutputDevice(uint32_t& id) = 0;
  // The handler runs on a thread of the layer's choosing. Returns a listener
  // id, or a negative status when it cannot be added.
  virtual int addDeviceListListener(std::function<void()> handler) = 0;
  virtual void removeDeviceListListener(int listenerID) = 0;
};

}  // namespace tavrin::audiodevice
