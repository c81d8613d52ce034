// The output device's facts and the IO buffer size the user asked for.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "TavrinCore/engine/EngineDevice.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/platform/audiodevice/AudioDeviceControl.h"

namespace tavrin {

void EngineDevice::refreshDeviceInfo() {
  try {
    const uint32_t device = AudioDeviceControl::outputDeviceID(0);
    state_.deviceSampleRate = AudioDeviceControl::sampleRate(device);
    state_.deviceSampleRates = AudioDeviceControl::availableSampleRates(device);
    state_.deviceName = AudioDeviceControl::name(device);
    try {
      state_.ioBufferFrames = AudioDeviceControl::ioBufferSize(device);
    } catch (const std::exception&) {
      state_.ioBufferFrames = 0;
    }
  } catch (const std::exception& error) {
    // What was read before the failure stays; the next refresh reads again.
    context_.appendLog(
        fmt::format(fmt::runtime(texts::engine::kDeviceInfoUnavailable), error.what()));
  }
}

void EngineDevice::setPreferredIOBufferFrames(std::optional<int64_t> frames) {
  if (frames == state_.preferredIOBufferFrames) return;
  state_.preferredIOBufferFrames = frames;
  applyPreferredIOBuffer();
}

void EngineDevice::applyPreferredIOBuffer() {
  if (!state_.preferredIOBufferFrames) return;
  const int64_t preferred = *state_.preferredIOBufferFrames;
  try {
    const uint32_t device = AudioDeviceControl::outputDeviceID(0);
    if (static_cast<int64_t>(AudioDeviceControl::ioBufferSize(device)) != preferred) {
      AudioDeviceControl::setIOBufferSize(
          static_cast<uint32_t>(std::clamp<int64_t>(preferred, 0, UINT32_MAX)), device);
      context_.appendLog(fmt::format(fmt::runtime(texts::engine::kIOBufferSet), preferred));
    }
  } catch (const std::exception& error) {
    context_.appendLog(error.what());
    return;
  }
  refreshDeviceInfo();
}

}  // namespace tavrin
