#include "TavrinCore/platform/audiodevice/PulseStream.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cerrno>

namespace tavrin::audiodevice {

namespace {

constexpr uint32_t kServerBuffers = 4;

}  // namespace

std::unique_ptr<PulseStream> PulseStream::open(const std::string& device, bool record,
                                               uint32_t channels, uint32_t rate, uint32_t frames,
                                               int32_t& status) {
  if (channels == 0 || channels > PA_CHANNELS_MAX || rate == 0 || frames == 0) {
    status = -EINVAL;
    return nullptr;
  }
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_FLOAT32LE;
  spec.rate = rate;
  spec.channels = static_cast<uint8_t>(channels);
  const uint32_t bytes = frames * channels * 4;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.prebuf = static_cast<uint32_t>(-1);
  if (record) {
    attr.fragsize = bytes;
    attr.tlength = attr.minreq = static_cast<uint32_t>(-1);
  } else {
    attr.tlength = bytes * kServerBuffers;
    attr.minreq = bytes;
    attr.fragsize = static_cast<uint32_t>(-1);
  }
  int error = 0;
  pa_simple* stream =
      pa_simple_new(nullptr, "Tavrin", record ? PA_STREAM_RECORD : PA_STREAM_PLAYBACK,
                    device.c_str(), "Tavrin", &spec, nullptr, &attr, &error);
  if (!stream) {
    // A device the server no longer has; anything else (no server, refused
    // connection) is a failure without a known errno.
    status = error == PA_ERR_NOENTITY ? -ENODEV : -1;
    return nullptr;
  }
  auto result = std::unique_ptr<PulseStream>(new PulseStream());
  result->stream_ = stream;
  result->record_ = record;
  result->rate_ = rate;
  status = 0;
  return result;
}

PulseStream::~PulseStream() {
  if (stream_) pa_simple_free(stream_);
}

bool PulseStream::read(float* data, size_t bytes) {
  int error = 0;
  return pa_simple_read(stream_, data, bytes, &error) >= 0;
}

bool PulseStream::write(const float* data, size_t bytes) {
  int error = 0;
  return pa_simple_write(stream_, data, bytes, &error) >= 0;
}

uint32_t PulseStream::latencyFrames() const {
  int error = 0;
  const pa_usec_t usec = pa_simple_get_latency(stream_, &error);
  if (usec == static_cast<pa_usec_t>(-1)) return 0;
  return static_cast<uint32_t>(static_cast<double>(usec) * rate_ / 1e6);
}

}  // namespace tavrin::audiodevice
