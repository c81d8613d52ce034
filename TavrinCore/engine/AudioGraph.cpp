#include "TavrinCore/engine/AudioGraph.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

using namespace audiodevice;

AudioGraph::AudioGraph(TransportRenderer& renderer, int graphChannels)
    : renderer_(renderer),
      graphChannels_(std::clamp(graphChannels, 0, TransportRenderer::maxChannels)) {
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
  expectedSample_ = -1;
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
  bool planar = output != nullptr && output->count > 0;
  if (output) {
    for (uint32_t b = 0; b < output->count; ++b) {
      const AudioBuffer& buffer = output->buffers[b];
      total += buffer.numberChannels;
      planar = planar && buffer.numberChannels == 1 && buffer.data != nullptr &&
               buffer.byteSize / sizeof(float) >= frames;
    }
  }
  const int channels =
      graphChannels_ > 0
          ? graphChannels_
          : static_cast<int>(std::min<int64_t>(total, TransportRenderer::maxChannels));
  const int64_t start = timemath::roundedInt64(time.sampleTime);
  if (expectedSample_ >= 0 && start < expectedSample_) restarts_.store(restarts_.load() + 1);
  expectedSample_ = timemath::saturatingAdd(start, frames);
  const uint64_t host = time.hostTimeValid ? time.hostTime : 0;
  // One buffer per channel, at least one for every graph channel: the
  // renderer writes straight into the device's buffers.
  if (planar && total >= channels && channels > 0) {
    renderPlanar(*output, channels, start, host, frames);
  } else {
    renderInterleaved(output, channels, start, host, frames);
  }
}

void AudioGraph::renderPlanar(AudioBufferList& output, int channels, int64_t start, uint64_t host,
                              uint32_t frames) noexcept {
  for (int64_t done = 0; done < frames;) {
    const int64_t n = std::min<int64_t>(frames - done, TransportRenderer::maxFrames);
    for (int c = 0; c < channels; ++c)
      direct_[static_cast<size_t>(c)] = output.buffers[c].data + done;
    const uint64_t chunkHost =
        host +
        static_cast<uint64_t>(HostTicks::ticks(static_cast<double>(done) / renderer_.sampleRate()));
    renderer_.render(start + done, chunkHost, n, direct_.data(), channels);
    done += n;
  }
}

void AudioGraph::renderInterleaved(AudioBufferList* output, int channels, int64_t start,
                                   uint64_t host, uint32_t frames) noexcept {
  for (int64_t done = 0; done < frames;) {
    const int64_t n = std::min<int64_t>(frames - done, TransportRenderer::maxFrames);
    const uint64_t chunkHost =
        host +
        static_cast<uint64_t>(HostTicks::ticks(static_cast<double>(done) / renderer_.sampleRate()));
    renderer_.render(start + done, chunkHost, n, table_.data(), channels);
    // Channels past the ones we drive stay as the device handed them: zeroed.
    int64_t base = 0;
    for (uint32_t b = 0; output && b < output->count; ++b) {
      AudioBuffer& buffer = output->buffers[b];
      const int64_t width = buffer.numberChannels;
      if (width <= 0 || buffer.data == nullptr) {
        base += std::max<int64_t>(width, 0);
        continue;
      }
      const int64_t capacityFrames = static_cast<int64_t>(buffer.byteSize / sizeof(float)) / width;
      const int64_t limit = std::clamp<int64_t>(capacityFrames - done, 0, n);
      const int64_t used = std::clamp<int64_t>(channels - base, 0, width);
      for (int64_t c = 0; c < used; ++c) {
        const float* src = table_[static_cast<size_t>(base + c)];
        float* dst = buffer.data + done * width + c;
        for (int64_t f = 0; f < limit; ++f) dst[f * width] += src[f];
      }
      base += width;
    }
    done += n;
  }
}

}  // namespace tavrin
