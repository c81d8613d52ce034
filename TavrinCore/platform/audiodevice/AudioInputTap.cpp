#include "TavrinCore/platform/audiodevice/AudioInputTap.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "TavrinCore/platform/audiodevice/AudioDeviceControl.h"
#include "TavrinCore/platform/audiodevice/DeviceLayer.h"
#include "TavrinCore/platform/audiodevice/Texts.h"

namespace tavrin {

// What the IO procedure reads. The procedure holds it weakly: a tap that is
// gone is never called into.
struct AudioInputTap::Shared {
  AtomicInt64* callbacks;
  AtomicInt64* channel;
  Handler handler;
  HostClock* clock;
  std::vector<float> scratch;
};

AudioInputTap::AudioInputTap(uint32_t deviceID, AtomicInt64& channel, Handler handler,
                             HostClock& clock)
    : deviceID_(deviceID), callbacks_(std::make_unique<AtomicInt64>(0)) {
  shared_ = std::make_shared<Shared>();
  shared_->callbacks = callbacks_.get();
  shared_->channel = &channel;
  shared_->handler = std::move(handler);
  shared_->clock = &clock;
  shared_->scratch.assign(scratchFrames, 0.0f);
  channelCount_ = AudioDeviceControl::channelCount(deviceID, AudioDeviceControl::Scope::input);
  try {
    sampleRate_ = AudioDeviceControl::sampleRate(deviceID);
  } catch (const AudioDeviceControl::DeviceError&) {
    sampleRate_ = 0;  // an unreadable rate only costs the latency figure
  }
  latencySeconds_ =
      sampleRate_ > 0
          ? static_cast<double>(AudioDeviceControl::inputLatencyFrames(deviceID)) / sampleRate_
          : 0;
  if (channelCount_ < 1)
    throw AudioDeviceControl::DeviceError(AudioDeviceControl::name(deviceID) +
                                          texts::audiodevice::hasNoInputs);
}

AudioInputTap::~AudioInputTap() {
  stop();
}

void AudioInputTap::start() {
  if (procID_) return;
  device_ = AudioDeviceControl::layer().find(deviceID_);
  std::weak_ptr<Shared> weak = shared_;
  // IO thread: one atomic load, one atomic add, a copy, the handler.
  audiodevice::IOProc proc = [weak](const audiodevice::AudioBufferList* input,
                                    audiodevice::AudioBufferList*,
                                    const audiodevice::AudioTimeStamp& time, uint32_t) {
    // lock() only moves an atomic reference count; stop() waits for the
    // device, so the last reference is never dropped here.
    const auto tap = weak.lock();
    if (!tap) return;
    tap->callbacks->add(1);
    int64_t c = std::max<int64_t>(tap->channel->load(), 0);
    if (!input) return;
    for (uint32_t b = 0; b < input->count; ++b) {
      const auto& buffer = input->buffers[b];
      const int64_t n = buffer.numberChannels;
      if (n == 0 || buffer.data == nullptr) continue;
      if (c >= n) {
        c -= n;
        continue;
      }
      const int64_t frames = std::min<int64_t>(buffer.byteSize / (4 * n), scratchFrames);
      if (frames == 0) return;
      float* scratch = tap->scratch.data();
      for (int64_t k = 0; k < frames; ++k) scratch[k] = buffer.data[c + k * n];
      const uint64_t host =
          time.hostTimeValid ? time.hostTime : static_cast<uint64_t>(tap->clock->nowNanos());
      tap->handler(scratch, frames, static_cast<int64_t>(time.sampleTime), host);
      return;
    }
  };
  int id = 0;
  int32_t status = device_ ? device_->createIOProc(std::move(proc), id) : -ENODEV;
  if (status != 0 || id == 0) {
    device_.reset();
    throw AudioDeviceControl::DeviceError(fmt::format(
        "{} ({})", texts::audiodevice::couldNotCreateInputProc, status != 0 ? status : -1));
  }
  status = device_->startIOProc(id);
  if (status != 0) {
    device_->destroyIOProc(id);
    device_.reset();
    throw AudioDeviceControl::DeviceError(
        fmt::format("{} ({})", texts::audiodevice::couldNotStartInputProc, status));
  }
  procID_ = id;
  running_ = true;
}

void AudioInputTap::stop() {
  if (!procID_) return;
  if (running_) device_->stopIOProc(*procID_);
  device_->destroyIOProc(*procID_);
  procID_.reset();
  running_ = false;
  device_.reset();
}

}  // namespace tavrin
