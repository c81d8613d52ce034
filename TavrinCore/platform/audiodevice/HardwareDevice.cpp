#include "TavrinCore/platform/audiodevice/HardwareDevice.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "TavrinCore/platform/Thread.h"
#include "TavrinCore/realtime/RealtimeScope.h"

namespace tavrin::audiodevice {

namespace {

// Buffers are allocated for the largest IO buffer up front.
constexpr uint32_t kMaxBuffer = 8192;
// The device whose stream runs on this thread. RtAudio gives one thread to
// each stream and reports a failed read or write on that thread right after
// the callback, with no way to say which stream it was.
constinit thread_local HardwareDevice* tStreamDevice = nullptr;

int jackCallback(void* user, float* output, float* input, unsigned int frames) {
  return static_cast<HardwareDevice*>(user)->callback(output, input, frames);
}

int rtCallback(void* output, void* input, unsigned int frames, double, RtAudioStreamStatus,
               void* user) {
  return static_cast<HardwareDevice*>(user)->callback(output, input, frames);
}

void rtError(RtAudioError::Type, const std::string& text) {
  // On the main side RtAudio's notes are about ordinary calls (stopping a
  // stream whose server has gone); only a stream's own thread reports reads
  // and writes.
  if (HardwareDevice* device = tStreamDevice) device->streamError(text);
}

RtAudio::Api rtApi(Backend backend) {
  switch (backend) {
    case Backend::alsa:
      return RtAudio::LINUX_ALSA;
    case Backend::pulse:  // streamed by PulseStream, not RtAudio
      return RtAudio::UNSPECIFIED;
    case Backend::jack:  // a client of our own: see JackStream
      return RtAudio::UNSPECIFIED;
  }
  return RtAudio::UNSPECIFIED;
}

}  // namespace

std::mutex& rtAudioProbeLock() {
  static std::mutex lock;
  return lock;
}

HardwareDevice::HardwareDevice(uint32_t id, RtPort port, HostClock& clock)
    : id_(id),
      backend_(port.backend),
      port_(std::move(port)),
      clock_(clock),
      rate_(port_.rate),
      bufferFrames_(port_.buffer) {}

HardwareDevice::~HardwareDevice() {
  disconnect();
}

void HardwareDevice::update(const RtPort& port) {
  std::lock_guard<std::mutex> hold(lock_);
  std::lock_guard<std::mutex> reading(portLock_);
  // A sound card that is streaming cannot be probed (it is busy): keep what
  // was read before.
  if (port.inputChannels + port.outputChannels > 0) port_ = port;
}

void HardwareDevice::disconnect() {
  gone_ = true;
  std::lock_guard<std::mutex> hold(lock_);
  procs_.stopAll();
  closeStream();
}

RtPort HardwareDevice::port() const {
  std::lock_guard<std::mutex> reading(portLock_);
  return port_;
}

std::optional<std::string> HardwareDevice::uid() const {
  std::lock_guard<std::mutex> reading(portLock_);
  return port_.uid;
}

std::optional<std::string> HardwareDevice::name() const {
  std::lock_guard<std::mutex> reading(portLock_);
  return port_.name;
}

std::optional<std::vector<uint32_t>> HardwareDevice::streams(Scope scope) const {
  if (gone_) return std::nullopt;
  std::lock_guard<std::mutex> reading(portLock_);
  const uint32_t channels = scope == Scope::input ? port_.inputChannels : port_.outputChannels;
  if (channels == 0) return std::vector<uint32_t>{};
  return std::vector<uint32_t>{channels};
}

int32_t HardwareDevice::sampleRate(double& rate) const {
  if (gone_) return -ENODEV;
  rate = rate_;
  return kOK;
}

int32_t HardwareDevice::setSampleRate(double rate) {
  if (gone_) return -ENODEV;
  std::lock_guard<std::mutex> hold(lock_);
  const bool allowed = port_.anyRateBetween ? rate >= port_.minRate && rate <= port_.maxRate
                                            : std::find(port_.rates.begin(), port_.rates.end(),
                                                        rate) != port_.rates.end();
  if (!allowed) return -EINVAL;
  if (rate == rate_) return kOK;
  const double old = rate_;
  const bool wasOpen = audio_ != nullptr || pulse_ != nullptr || jack_ != nullptr;
  closeStream();
  rate_ = rate;
  if (wasOpen) {
    const int32_t status = openStream();
    if (status != kOK) {
      rate_ = old;
      openStream();
      return status;
    }
  }
  return kOK;
}

int32_t HardwareDevice::sampleRateRanges(std::vector<std::pair<double, double>>& ranges) const {
  if (gone_) return -ENODEV;
  ranges.clear();
  std::lock_guard<std::mutex> reading(portLock_);
  for (double r : port_.rates) ranges.emplace_back(r, r);
  return kOK;
}

int32_t HardwareDevice::bufferSize(uint32_t& frames) const {
  if (gone_) return -ENODEV;
  frames = bufferFrames_;
  return kOK;
}

int32_t HardwareDevice::setBufferSize(uint32_t frames) {
  if (gone_) return -ENODEV;
  std::lock_guard<std::mutex> hold(lock_);
  if (frames < port_.minBuffer || frames > std::min<double>(port_.maxBuffer, kMaxBuffer))
    return -EINVAL;
  if (frames == bufferFrames_) return kOK;
  const uint32_t old = bufferFrames_;
  const bool wasOpen = audio_ != nullptr || pulse_ != nullptr || jack_ != nullptr;
  closeStream();
  bufferFrames_ = frames;
  if (wasOpen) {
    const int32_t status = openStream();
    if (status != kOK) {
      bufferFrames_ = old;
      openStream();
      return status;
    }
  }
  return kOK;
}

int32_t HardwareDevice::bufferRange(double& low, double& high) const {
  if (gone_) return -ENODEV;
  std::lock_guard<std::mutex> reading(portLock_);
  if (!(port_.maxBuffer > 0)) return -1;
  low = port_.minBuffer;
  high = std::min<double>(port_.maxBuffer, kMaxBuffer);
  return kOK;
}

int32_t HardwareDevice::latency(Scope scope, uint32_t& frames) const {
  if (gone_ || scope != Scope::input) return -1;
  if (pulse_ && pulse_->record()) {
    frames = pulse_->latencyFrames();
    return kOK;
  }
  if (jack_) {
    frames = jack_->latencyFrames();
    return kOK;
  }
  if (!audio_) return -1;
  frames = static_cast<uint32_t>(std::max(audio_->getStreamLatency(), 0l));
  return kOK;
}

int32_t HardwareDevice::safetyOffset(Scope, uint32_t& frames) const {
  if (gone_) return -ENODEV;
  frames = 0;
  return kOK;
}

int32_t HardwareDevice::createIOProc(IOProc proc, int& procID) {
  if (gone_) return -ENODEV;
  std::lock_guard<std::mutex> hold(lock_);
  return procs_.create(std::move(proc), procID);
}

int32_t HardwareDevice::startIOProc(int procID) {
  if (gone_) return -ENODEV;
  std::lock_guard<std::mutex> hold(lock_);
  if (const int32_t status = procs_.start(procID); status != kOK) return status;
  if (!audio_ && !pulse_ && !jack_) {
    const int32_t status = openStream();
    if (status != kOK) {
      procs_.stop(procID);
      return status;
    }
  }
  return kOK;
}

int32_t HardwareDevice::stopIOProc(int procID) {
  std::lock_guard<std::mutex> hold(lock_);
  if (const int32_t status = procs_.stop(procID); status != kOK) return status;
  if (!procs_.anyRunning()) closeStream();
  return kOK;
}

int32_t HardwareDevice::destroyIOProc(int procID) {
  if (stopIOProc(procID) != kOK) return -EINVAL;
  std::lock_guard<std::mutex> hold(lock_);
  return procs_.destroy(procID);
}

int32_t HardwareDevice::openStream() {
  if (backend_ == Backend::pulse) return openPulseStream();
  if (backend_ == Backend::jack) return openJackStream();
  std::lock_guard<std::mutex> probing(rtAudioProbeLock());
  try {
    const RtAudio::Api api = rtApi(port_.backend);
    auto audio = std::make_unique<RtAudio>(api);
    if (audio->getCurrentApi() != api) return -ENODEV;
    audio->showWarnings(false);
    int index = -1;
    int occurrence = 0;
    const unsigned int count = audio->getDeviceCount();
    for (unsigned int i = 0; i < count && index < 0; ++i) {
      const RtAudio::DeviceInfo info = audio->getDeviceInfo(i);
      if (!info.probed) continue;
      const bool same = port_.backend == Backend::alsa ? info.name.rfind(port_.rtName, 0) == 0
                                                       : info.name == port_.rtName;
      if (same && occurrence++ == port_.rtOccurrence) index = static_cast<int>(i);
    }
    if (index < 0) return -ENODEV;
    RtAudio::StreamParameters out, in;
    out.deviceId = in.deviceId = static_cast<unsigned int>(index);
    out.nChannels = streamOutputs_ = port_.outputChannels;
    in.nChannels = streamInputs_ = port_.inputChannels;
    unsigned int frames = bufferFrames_;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_SCHEDULE_REALTIME | RTAUDIO_MINIMIZE_LATENCY;
    options.streamName = "Tavrin";
    audio->openStream(out.nChannels ? &out : nullptr, in.nChannels ? &in : nullptr, RTAUDIO_FLOAT32,
                      static_cast<unsigned int>(rate_), &frames, &rtCallback, this, &options,
                      &rtError);
    if (frames != bufferFrames_) {
      audio->closeStream();
      return -EINVAL;
    }
    frameCount_ = 0;
    audio->startStream();
    audio_ = std::move(audio);
    return kOK;
  } catch (const RtAudioError&) {
    return -1;
  }
}

// A PulseAudio device is a sink or a source: one stream, one direction.
int32_t HardwareDevice::openPulseStream() {
  const bool record = port_.inputChannels > 0;
  const uint32_t channels = record ? port_.inputChannels : port_.outputChannels;
  int32_t status = kOK;
  auto stream = PulseStream::open(port_.rtName, record, channels, static_cast<uint32_t>(rate_),
                                  bufferFrames_, status);
  if (!stream) return status;
  streamInputs_ = record ? channels : 0;
  streamOutputs_ = record ? 0 : channels;
  pulseBuffer_.assign(static_cast<size_t>(bufferFrames_) * channels, 0.0f);
  frameCount_ = 0;
  pulse_ = std::move(stream);
  pulseRunning_ = true;
  pulseThread_ = startThread("Tavrin pulse IO", ThreadPriority::highest, [this] { pulseLoop(); });
  return kOK;
}

// JACK's server gives each client its own thread and announces its own end
// on another; the stream is opened and closed here, never by the library.
int32_t HardwareDevice::openJackStream() {
  int32_t status = kOK;
  streamInputs_ = port_.inputChannels;
  streamOutputs_ = port_.outputChannels;
  frameCount_ = 0;
  auto stream =
      JackStream::open(port_.rtName, streamInputs_, streamOutputs_, static_cast<uint32_t>(rate_),
                       bufferFrames_, &jackCallback, this, gone_, status);
  if (!stream) return status;
  jack_ = std::move(stream);
  return kOK;
}

// IO thread: the server paces it. A read or write blocks for about one IO
// buffer while the server runs and fails at once when it has gone; then the
// loop ends rather than spin.
void HardwareDevice::pulseLoop() {
  float* buffer = pulseBuffer_.data();
  const size_t bytes = pulseBuffer_.size() * sizeof(float);
  const auto frames = static_cast<unsigned int>(bufferFrames_);
  const bool record = pulse_->record();
  while (pulseRunning_.load()) {
    if (record) {
      if (!pulse_->read(buffer, bytes)) break;
      if (callback(nullptr, buffer, frames) != 0) break;
    } else {
      if (callback(buffer, nullptr, frames) != 0) break;
      if (!pulse_->write(buffer, bytes)) break;
    }
  }
  // Stopping on purpose ends the loop too; anything else means the server
  // or the device went away.
  if (pulseRunning_.load()) gone_ = true;
}

void HardwareDevice::closeStream() {
  if (pulse_) {
    pulseRunning_ = false;
    if (pulseThread_.joinable()) pulseThread_.join();
    pulse_.reset();
  }
  // Closing a JACK client waits for no period of the server's, so a server
  // that has died (or dies meanwhile) cannot hold the closing thread.
  jack_.reset();
  if (!audio_) return;
  try {
    if (audio_->isStreamRunning()) audio_->stopStream();
    if (audio_->isStreamOpen()) audio_->closeStream();
  } catch (const RtAudioError&) {
    // The card or the server went away while streaming: nothing is left to close.
  }
  audio_.reset();
}

// Stream thread, outside the callback: the read or write that followed it failed.
void HardwareDevice::streamError(const std::string& text) {
  // A sound card reports underruns the same way, so only a card that is no
  // longer there counts.
  if (text.find("No such device") != std::string::npos) gone_ = true;
}

// IO thread: no allocation, no locks.
int HardwareDevice::callback(void* output, void* input, unsigned int frames) {
  RealtimeScope scope;
  tStreamDevice = this;
  // A stream whose card or server has gone would be called again at once,
  // over and over: stop it instead, and leave closing it to the main side.
  if (gone_.load()) return 2;
  frames = std::min(frames, kMaxBuffer);
  AudioBuffer in{streamInputs_, frames * streamInputs_ * 4, static_cast<float*>(input)};
  AudioBuffer out{streamOutputs_, frames * streamOutputs_ * 4, static_cast<float*>(output)};
  if (output) std::memset(output, 0, out.byteSize);
  AudioBufferList inList{input ? 1u : 0u, &in};
  AudioBufferList outList{output ? 1u : 0u, &out};
  AudioTimeStamp time;
  time.sampleTime = static_cast<double>(frameCount_);
  // Host time follows the stream's frame count, pulled gently towards the
  // clock, so callback jitter never reaches timecode.
  const double predicted = anchorNanos_ + static_cast<double>(frameCount_) / rate_ * 1e9;
  const double now = static_cast<double>(clock_.nowNanos());
  if (frameCount_ == 0 || std::fabs(now - predicted) > 5e6)
    anchorNanos_ = now - static_cast<double>(frameCount_) / rate_ * 1e9;
  else
    anchorNanos_ += (now - predicted) / 64;
  time.hostTime =
      static_cast<uint64_t>(anchorNanos_ + static_cast<double>(frameCount_) / rate_ * 1e9);
  time.hostTimeValid = true;
  procs_.run(input ? &inList : nullptr, &outList, time, frames);
  frameCount_ += frames;
  return 0;
}

}  // namespace tavrin::audiodevice
