#include "TavrinCore/audio/OutputTap.h"

#include <algorithm>
#include <chrono>

#include "TavrinCore/platform/Thread.h"

namespace tavrin {

OutputTap::OutputTap(Listener listener, int64_t capacityChunks)
    : listener_(std::move(listener)),
      ring_(std::max<int64_t>(capacityChunks, 1), Chunk{}),
      dropped_(0) {
  gathered_.assign(static_cast<size_t>(maxChannels),
                   std::vector<float>(static_cast<size_t>(bufferFrames), 0.0f));
  pointers_.assign(static_cast<size_t>(maxChannels), nullptr);
  for (size_t c = 0; c < gathered_.size(); ++c) pointers_[c] = gathered_[c].data();
}

OutputTap::~OutputTap() {
  stop();
}

void OutputTap::write(const float* const* channels, int64_t channelCount, int64_t frames,
                      int64_t sampleTime, double sampleRate) noexcept {
  if (channels == nullptr || frames < 1 || channelCount < 1) return;
  const int64_t c = std::min(channelCount, maxChannels);
  const int64_t perChunk = chunkSamples / c;
  int64_t done = 0;
  while (done < frames) {
    const int64_t n = std::min(perChunk, frames - done);
    staging_.sampleTime = sampleTime + done;
    staging_.sampleRate = sampleRate;
    staging_.frames = n;
    staging_.channels = c;
    for (int64_t ch = 0; ch < c; ++ch) {
      std::copy(channels[ch] + done, channels[ch] + done + n, staging_.samples + ch * n);
    }
    if (!ring_.push(staging_)) dropped_.add(n);
    done += n;
  }
}

void OutputTap::flush() {
  if (gatheredFrames_ > 0) {
    const TapBuffer buffer{pointers_.data(), gatheredFrames_, gatheredChannels_};
    const TapTime time{gatheredTime_, gatheredRate_, true};
    if (listener_) listener_(buffer, time);
  }
  gatheredFrames_ = 0;
}

void OutputTap::gather() {
  while (auto chunk = ring_.pop()) {
    int64_t used = 0;
    while (used < chunk->frames) {
      const bool continues = gatheredFrames_ > 0 && gatheredChannels_ == chunk->channels &&
                             gatheredRate_ == chunk->sampleRate &&
                             gatheredTime_ + gatheredFrames_ == chunk->sampleTime + used;
      if (gatheredFrames_ > 0 && !continues) flush();
      if (gatheredFrames_ == 0) {
        gatheredChannels_ = chunk->channels;
        gatheredRate_ = chunk->sampleRate;
        gatheredTime_ = chunk->sampleTime + used;
      }
      const int64_t n = std::min(bufferFrames - gatheredFrames_, chunk->frames - used);
      for (int64_t ch = 0; ch < chunk->channels; ++ch) {
        const float* from = chunk->samples + ch * chunk->frames + used;
        std::copy(from, from + n, gathered_[static_cast<size_t>(ch)].data() + gatheredFrames_);
      }
      gatheredFrames_ += n;
      used += n;
      if (gatheredFrames_ == bufferFrames) flush();
    }
  }
}

void OutputTap::drain() {
  gather();
  flush();
}

void OutputTap::start() {
  if (running_.exchange(true)) return;
  thread_ = startThread("Tavrin output tap", ThreadPriority::high, [this] {
    while (running_.load(std::memory_order_acquire)) {
      drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

void OutputTap::stop() {
  if (!running_.exchange(false)) return;
  if (thread_.joinable()) thread_.join();
  drain();
}

}  // namespace tavrin
