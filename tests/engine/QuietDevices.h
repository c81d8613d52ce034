#pragma once

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/audiodevice/AudioDeviceControl.h"
#include "TavrinCore/platform/audiodevice/SystemDeviceLayer.h"

namespace tavrin::test {

// A machine without sound cards for the engine to read: only the null device
// (48 kHz, 512 frames), unpaced, the device list checked by hand.
struct QuietDevices {
  explicit QuietDevices(HostClock& clock) : layer(clock, {false, false, false}) {
    AudioDeviceControl::useLayer(&layer);
  }
  ~QuietDevices() { AudioDeviceControl::useLayer(nullptr); }
  QuietDevices(const QuietDevices&) = delete;
  QuietDevices& operator=(const QuietDevices&) = delete;

  audiodevice::SystemDeviceLayer layer;
};

}  // namespace tavrin::test
