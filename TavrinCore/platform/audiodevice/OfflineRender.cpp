#include "TavrinCore/platform/audiodevice/OfflineRender.h"

#include <algorithm>
#include <cmath>

namespace tavrin::audiodevice {

OfflineRender::OfflineRender(double sampleRate, uint32_t outputChannels, uint32_t bufferFrames)
    : sampleRate_(sampleRate),
      channels_(std::max(outputChannels, 1u)),
      bufferFrames_(std::max(bufferFrames, 1u)),
      buffer_(static_cast<size_t>(channels_) * bufferFrames_, 0.0f) {}

std::vector<float> OfflineRender::render(const IOProc& proc, int64_t frames) {
  std::vector<float> out;
  out.reserve(static_cast<size_t>(std::max<int64_t>(frames, 0)) * channels_);
  int64_t done = 0;
  while (done < frames) {
    const auto n = static_cast<uint32_t>(std::min<int64_t>(bufferFrames_, frames - done));
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    AudioBuffer buffer{channels_, n * channels_ * 4, buffer_.data()};
    AudioBufferList list{1, &buffer};
    AudioTimeStamp time;
    time.sampleTime = static_cast<double>(sampleTime_);
    time.hostTime =
        static_cast<uint64_t>(std::llround(static_cast<double>(sampleTime_) / sampleRate_ * 1e9));
    time.hostTimeValid = true;
    proc(nullptr, &list, time, n);
    out.insert(out.end(), buffer_.begin(), buffer_.begin() + static_cast<long>(n * channels_));
    sampleTime_ += n;
    done += n;
  }
  return out;
}

}  // namespace tavrin::audiodevice
