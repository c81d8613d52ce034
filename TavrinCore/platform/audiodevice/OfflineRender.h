#pragma once

#include <vector>

#include "TavrinCore/platform/audiodevice/AudioTypes.h"

namespace tavrin::audiodevice {

// Pulls a render procedure as fast as it will go, buffer after buffer, for
// tests and exports: the same callback a device would call, without a device.
class OfflineRender {
 public:
  OfflineRender(double sampleRate, uint32_t outputChannels, uint32_t bufferFrames);

  // Renders `frames` frames (interleaved) with sample times from 0 on, or
  // from where the last call ended. Host time follows the frame count.
  std::vector<float> render(const IOProc& proc, int64_t frames);

  int64_t sampleTime() const { return sampleTime_; }

 private:
  double sampleRate_;
  uint32_t channels_;
  uint32_t bufferFrames_;
  int64_t sampleTime_ = 0;
  std::vector<float> buffer_;
};

}  // namespace tavrin::audiodevice
