#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct pa_simple;

namespace tavrin::audiodevice {

// One stream of interleaved 32-bit floats to a PulseAudio sink or from a
// source, through the server the environment names (PipeWire's PulseAudio
// server included). Reads and writes block for at most about one IO buffer
// while the server runs, and fail at once when it has gone.
class PulseStream {
 public:
  // Connects; absent with a negative status when the server or the device
  // refuses. The server queues a few IO buffers at most, so what is rendered
  // reaches the speakers within a few buffers rather than a server's default
  // of two seconds.
  static std::unique_ptr<PulseStream> open(const std::string& device, bool record,
                                           uint32_t channels, uint32_t rate, uint32_t frames,
                                           int32_t& status);
  ~PulseStream();
  PulseStream(const PulseStream&) = delete;
  PulseStream& operator=(const PulseStream&) = delete;

  bool record() const { return record_; }
  bool read(float* data, size_t bytes);
  bool write(const float* data, size_t bytes);
  // Frames between what was written or read and the speakers or the wire.
  uint32_t latencyFrames() const;

 private:
  PulseStream() = default;
  ::pa_simple* stream_ = nullptr;
  bool record_ = false;
  uint32_t rate_ = 0;
};

}  // namespace tavrin::audiodevice
