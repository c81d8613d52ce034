#include "TavrinCore/engine/AudioGraph.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

using namespace audiodevice;

AudioGraph::AudioGraph(TransportRenderer& renderer) : renderer_(renderer) {
  const size_t plane = static_cast<size_t>(TransportRenderer::maxFrames);
  planes_ = std::make_unique<float[]>(plane * TransportRenderer::maxChannels);
  std::fill_n(planes_.get(), plane * TransportRenderer::maxChannels, 0.0f);
  for (size_t c = 0; c < table_.size(); ++c) table_[c] = planes_.get() + c * plane;
}

AudioGraph::~AudioGraph() {
  detach();
}

IOProc AudioGraph::ioProc() {
  return [this](const AudioBufferList* input, AudioBufferList* output, const AudioTimeStamp& time,
                uint32_t frames) { process(input, output, time, frames); };
}

int32_t AudioGraph::attach(LayerDevice& device) {
  detach();
  int id = 0;
  if (const int32_t status = device.createIOProc(ioProc(), id); status != kOK) return status;
  if (const int32_t status = device.startIOProc(id); status != kOK) {
    device.destroyIOProc(id);
    return status;
  }
  device_ = &device;
  procID_ = id;
  return kOK;
}

void AudioGraph::detach() {
  if (!device_) return;
  device_->stopIOProc(procID_);
  device_->destroyIOProc(procID_);
  device_ = nullptr;
  procID_ = 0;
}

void AudioGraph::process(const AudioBufferList* /*input*/, AudioBufferList* output,
                         const AudioTimeStamp& time, uint32_t frames) noexcept {
  RealtimeScope scope;
  int64_t total = 0;
  if (output)
    for (uint32_t b = 0; b < output->count; ++b) total += output->buffers[b].numberChannels;
  const int channels = static_cast<int>(std::min<int64_t>(total, TransportRenderer::maxChannels));
  const int64_t start = timemath::roundedInt64(time.sampleTime);
  const uint64_t host = time.hostTimeValid ? time.hostTime : 0;
  for (int64_t done = 0; done < frames;) {
    const int64_t n = std::min<int64_t>(frames - done, TransportRenderer::maxFrames);
    const uint64_t chunkHost =
        host +
        static_cast<uint64_t>(HostTicks::ticks(static_cast<double>(done) / renderer_.sampleRate()));
    renderer_.render(start + done, chunkHost, n, table_.data(), channels);
    // Channels past the 64 we drive stay as the device handed them: zeroed.
    int64_t base = 0;
    for (uint32_t b = 0; output && b < output->count; ++b) {
      AudioBuffer& buffer = output->buffers[b];
      const int64_t width = buffer.numberChannels;
      const int64_t capacityFrames =
          width > 0 ? static_cast<int64_t>(buffer.byteSize / sizeof(float)) / width : 0;
      for (int64_t c = 0; c < width && base + c < channels; ++c) {
        const float* src = table_[static_cast<size_t>(base + c)];
        float* dst = buffer.data + c;
        for (int64_t f = 0; f < n && done + f < capacityFrames; ++f)
          dst[(done + f) * width] += src[f];
      }
      base += width;
    }
    done += n;
  }
}

}  // namespace tavrin
