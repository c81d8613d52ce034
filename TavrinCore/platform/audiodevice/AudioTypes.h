#pragma once

#include <cstdint>
#include <functional>

namespace tavrin::audiodevice {

enum class Scope { input, output };

// One stream's buffer of interleaved 32-bit floats, as a device hands it over.
struct AudioBuffer {
  uint32_t numberChannels = 0;
  uint32_t byteSize = 0;
  float* data = nullptr;
};

struct AudioBufferList {
  uint32_t count = 0;
  AudioBuffer* buffers = nullptr;
};

struct AudioTimeStamp {
  double sampleTime = 0;  // the stream's running frame count
  uint64_t hostTime = 0;  // HostClock nanoseconds
  bool hostTimeValid = false;
};

// Called once per IO cycle on the device's IO thread: no allocation, no
// locks. Input is absent on a device without inputs; output buffers arrive
// zeroed, and every procedure of the device adds into them.
using IOProc = std::function<void(const AudioBufferList* input, AudioBufferList* output,
                                  const AudioTimeStamp& time, uint32_t frames)>;

// Statuses: 0 is success; failures are negative errno values where one is
// known, else -1.
constexpr int32_t kOK = 0;

}  // namespace tavrin::audiodevice
