#pragma once

#include <gtest/gtest.h>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/audiodevice/AudioDeviceControl.h"
#include "TavrinCore/platform/audiodevice/SystemDeviceLayer.h"

namespace tavrin::test {

// A machine without sound cards: only the null device (and whatever a test
// plugs in), paced by a clock the test moves, the list checked by hand.
class DeviceFixture : public testing::Test {
 protected:
  DeviceFixture() : layer(clock, {false, false, false}) { AudioDeviceControl::useLayer(&layer); }
  ~DeviceFixture() override { AudioDeviceControl::useLayer(nullptr); }

  // Moves host time on in small steps, running the null devices as it goes.
  void run(double seconds, audiodevice::NullDevice& device) {
    const int steps = static_cast<int>(seconds * 1000);
    for (int i = 0; i < steps; ++i) {
      clock.advanceNanos(1'000'000);
      device.pump();
    }
  }

  ManualHostClock clock{1'000'000'000};
  audiodevice::SystemDeviceLayer layer;
};

}  // namespace tavrin::test
