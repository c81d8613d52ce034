#include "TavrinCore/platform/audiodevice/NullDevice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include "TavrinCore/platform/Thread.h"
#include "TavrinCore/realtime/RealtimeScope.h"

namespace tavrin::audiodevice {

NullDevice::NullDevice(Config config, HostClock& clock)
    : config_(std::move(config)), clock_(clock) {
  // Buffers for the largest IO buffer, so a new buffer size never allocates
  // while the stream runs.
  for (uint32_t channels : config_.inputStreams)
    inputData_.emplace_back(static_cast<size_t>(channels) * config_.maxBuffer, 0.0f);
  for (uint32_t channels : config_.outputStreams)
    outputData_.emplace_back(static_cast<size_t>(channels) * config_.maxBuffer, 0.0f);
  inputBuffers_.resize(inputData_.size());
  outputBuffers_.resize(outputData_.size());
}

NullDevice::~NullDevice() {
  std::lock_guard<std::mutex> hold(streamLock_);
  closeStream();
}

std::optional<std::vector<uint32_t>> NullDevice::streams(Scope scope) const {
  if (gone_) return std::nullopt;
  return scope == Scope::input ? config_.inputStreams : config_.outputStreams;
}

int32_t NullDevice::sampleRate(double& rate) const {
  if (gone_) return -ENODEV;
  rate = config_.sampleRate;
  return kOK;
}

int32_t NullDevice::setSampleRate(double rate) {
  if (gone_) return -ENODEV;
  if (std::find(config_.rates.begin(), config_.rates.end(), rate) == config_.rates.end())
    return -EINVAL;
  std::lock_guard<std::mutex> hold(streamLock_);
  if (rate == config_.sampleRate) return kOK;
  // A new rate is a new stream: close, set, open again.
  const bool wasOpen = open_;
  closeStream();
  config_.sampleRate = rate;
  if (wasOpen) openStream();
  return kOK;
}

int32_t NullDevice::sampleRateRanges(std::vector<std::pair<double, double>>& ranges) const {
  if (gone_) return -ENODEV;
  ranges.clear();
  for (double r : config_.rates) ranges.emplace_back(r, r);
  return kOK;
}

int32_t NullDevice::bufferSize(uint32_t& frames) const {
  if (gone_) return -ENODEV;
  frames = config_.bufferFrames;
  return kOK;
}

int32_t NullDevice::setBufferSize(uint32_t frames) {
  if (gone_) return -ENODEV;
  if (frames < config_.minBuffer || frames > config_.maxBuffer) return -EINVAL;
  std::lock_guard<std::mutex> hold(streamLock_);
  if (frames == config_.bufferFrames) return kOK;
  const bool wasOpen = open_;
  closeStream();
  config_.bufferFrames = frames;
  if (wasOpen) openStream();
  return kOK;
}

int32_t NullDevice::bufferRange(double& low, double& high) const {
  if (gone_) return -ENODEV;
  low = config_.minBuffer;
  high = config_.maxBuffer;
  return kOK;
}

int32_t NullDevice::latency(Scope, uint32_t& frames) const {
  if (gone_) return -ENODEV;
  frames = 0;
  return kOK;
}

int32_t NullDevice::safetyOffset(Scope, uint32_t& frames) const {
  if (gone_) return -ENODEV;
  frames = 0;
  return kOK;
}

int32_t NullDevice::createIOProc(IOProc proc, int& procID) {
  if (gone_) return -ENODEV;
  if (!proc) return -EINVAL;
  std::lock_guard<std::mutex> hold(streamLock_);
  return procs_.create(std::move(proc), procID);
}

int32_t NullDevice::startIOProc(int procID) {
  if (gone_) return -ENODEV;
  std::lock_guard<std::mutex> hold(streamLock_);
  if (const int32_t status = procs_.start(procID); status != kOK) return status;
  if (!open_) openStream();
  return kOK;
}

int32_t NullDevice::stopIOProc(int procID) {
  std::lock_guard<std::mutex> hold(streamLock_);
  if (const int32_t status = procs_.stop(procID); status != kOK) return status;
  if (!procs_.anyRunning()) closeStream();
  return kOK;
}

int32_t NullDevice::destroyIOProc(int procID) {
  if (stopIOProc(procID) != kOK) return -EINVAL;
  std::lock_guard<std::mutex> hold(streamLock_);
  return procs_.destroy(procID);
}

void NullDevice::openStream() {
  open_ = true;
  startNanos_ = clock_.nowNanos();
  streamCycles_ = 0;
  if (config_.paced) {
    stopThread_ = false;
    thread_ = startThread("Null Output IO", ThreadPriority::highest, [this] { threadBody(); });
  }
}

void NullDevice::closeStream() {
  if (!open_) return;
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(wakeLock_);
      stopThread_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  open_ = false;
}

void NullDevice::unplug() {
  gone_ = true;
  std::lock_guard<std::mutex> hold(streamLock_);
  procs_.stopAll();
  closeStream();
}

int64_t NullDevice::pump() {
  int64_t ran = 0;
  for (;;) {
    if (!open_ || gone_) return ran;
    const double period = config_.bufferFrames / config_.sampleRate;
    const auto due =
        startNanos_ +
        static_cast<int64_t>(std::llround(static_cast<double>(streamCycles_ + 1) * period * 1e9));
    if (due > clock_.nowNanos()) return ran;
    runCycle();
    ++ran;
  }
}

void NullDevice::threadBody() {
  while (!stopThread_.load()) {
    pump();
    const double period = config_.bufferFrames / config_.sampleRate;
    const auto due =
        startNanos_ +
        static_cast<int64_t>(std::llround(static_cast<double>(streamCycles_ + 1) * period * 1e9));
    const int64_t wait = std::max<int64_t>(due - clock_.nowNanos(), 100'000);
    std::unique_lock<std::mutex> hold(wakeLock_);
    wake_.wait_for(hold, std::chrono::nanoseconds(wait), [this] { return stopThread_.load(); });
  }
}

// IO thread: no allocation, no locks.
void NullDevice::runCycle() {
  RealtimeScope scope;
  const uint32_t frames = config_.bufferFrames;
  const int64_t firstFrame = streamCycles_ * frames;
  uint32_t channelBase = 0;
  for (size_t s = 0; s < inputData_.size(); ++s) {
    const uint32_t n = config_.inputStreams[s];
    float* data = inputData_[s].data();
    for (uint32_t f = 0; f < frames; ++f)
      for (uint32_t c = 0; c < n; ++c)
        data[f * n + c] = script_ ? script_(channelBase + c, firstFrame + f) : 0.0f;
    inputBuffers_[s] = {n, n * frames * 4, data};
    channelBase += n;
  }
  for (size_t s = 0; s < outputData_.size(); ++s) {
    const uint32_t n = config_.outputStreams[s];
    std::fill(outputData_[s].begin(), outputData_[s].begin() + n * frames, 0.0f);
    outputBuffers_[s] = {n, n * frames * 4, outputData_[s].data()};
  }
  AudioBufferList input{static_cast<uint32_t>(inputBuffers_.size()), inputBuffers_.data()};
  AudioBufferList output{static_cast<uint32_t>(outputBuffers_.size()), outputBuffers_.data()};
  AudioTimeStamp time;
  time.sampleTime = static_cast<double>(firstFrame);
  time.hostTime = static_cast<uint64_t>(
      startNanos_ + static_cast<int64_t>(
                        std::llround(static_cast<double>(firstFrame) / config_.sampleRate * 1e9)));
  time.hostTimeValid = true;
  procs_.run(inputBuffers_.empty() ? nullptr : &input, &output, time, frames);
  ++streamCycles_;
  cycles_.fetch_add(1);
}

}  // namespace tavrin::audiodevice
