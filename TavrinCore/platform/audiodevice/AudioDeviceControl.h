#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/audiodevice/DeviceLayer.h"

namespace tavrin {

// The system's whole vocabulary for audio hardware: lists devices with their
// channel counts, finds one again by its persistent UID, reads and sets its
// rate and IO buffer size, and watches the device list. Every operation runs
// synchronously on the calling thread; none is meant for an audio thread.
class AudioDeviceControl {
 public:
  using Scope = audiodevice::Scope;

  struct Device {
    std::string id;         // the UID: the key devices are stored under in settings
    uint32_t deviceID = 0;  // valid until the device goes away
    std::string name;
    int64_t inputChannels = 0;
    int64_t outputChannels = 0;
    bool operator==(const Device&) const = default;
  };

  // Every message ends with the hardware status in parentheses.
  class DeviceError : public Error {
   public:
    using Error::Error;
  };

  // Owns one device-list listener; dropping it removes the listener.
  class ListenerToken {
   public:
    ListenerToken(audiodevice::DeviceLayer& layer, int listenerID);
    ~ListenerToken();
    ListenerToken(const ListenerToken&) = delete;
    ListenerToken& operator=(const ListenerToken&) = delete;

   private:
    audiodevice::DeviceLayer& layer_;
    int listenerID_;
  };

  struct BufferRange {
    uint32_t lower = 0;
    uint32_t upper = 0;
  };

  AudioDeviceControl() = delete;

  static std::vector<Device> allDevices();
  static std::vector<Device> inputDevices();
  static std::vector<Device> outputDevices();
  static std::optional<Device> device(const std::string& uid);
  static std::string name(uint32_t deviceID);
  static int64_t channelCount(uint32_t deviceID, Scope scope);
  static double sampleRate(uint32_t deviceID);
  static void setSampleRate(double rate, uint32_t deviceID);
  static std::vector<double> availableSampleRates(uint32_t deviceID);
  static uint32_t ioBufferSize(uint32_t deviceID);
  static void setIOBufferSize(uint32_t frames, uint32_t deviceID);
  static BufferRange ioBufferRange(uint32_t deviceID);
  // The device an engine's output plays through: its own when set (not 0),
  // else the system's default output device.
  static uint32_t outputDeviceID(uint32_t engineOutputDevice);
  static int64_t inputLatencyFrames(uint32_t deviceID);
  // The handler runs on a thread of the layer's choosing; it must hand its
  // work to the thread it needs.
  static std::shared_ptr<ListenerToken> observeDeviceList(std::function<void()> handler);

  // The device layer in use: the system's, unless a test put another in place.
  static audiodevice::DeviceLayer& layer();
  static void useLayer(audiodevice::DeviceLayer* layer);  // nullptr: back to the system's
};

}  // namespace tavrin
