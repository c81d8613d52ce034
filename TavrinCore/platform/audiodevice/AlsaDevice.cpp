#include "TavrinCore/platform/audiodevice/AlsaDevice.h"

#include <alsa/asoundlib.h>
#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "TavrinCore/realtime/RealtimeScope.h"

namespace tavrin::audiodevice {

namespace {

constexpr double kStandardRates[] = {8000,  11025, 16000,  22050,  32000,  44100, 48000,
                                     88200, 96000, 176400, 192000, 352800, 384000};
// Buffers are allocated for the largest IO buffer up front.
constexpr uint32_t kMaxBuffer = 8192;

void probe(AlsaPCM& pcm, snd_pcm_stream_t direction) {
  const std::string hw = "hw:CARD=" + pcm.cardID + ",DEV=" + std::to_string(pcm.device);
  snd_pcm_t* handle = nullptr;
  if (snd_pcm_open(&handle, hw.c_str(), direction, SND_PCM_NONBLOCK) < 0) return;
  snd_pcm_hw_params_t* params = nullptr;
  snd_pcm_hw_params_malloc(&params);
  if (params && snd_pcm_hw_params_any(handle, params) >= 0) {
    unsigned int channels = 0;
    if (snd_pcm_hw_params_get_channels_max(params, &channels) >= 0) {
      // Drivers report "any number" as a huge value; a card has at most 64.
      channels = std::min(channels, 64u);
      (direction == SND_PCM_STREAM_PLAYBACK ? pcm.outputChannels : pcm.inputChannels) = channels;
    }
    unsigned int rmin = 0, rmax = 0;
    int dir = 0;
    if (snd_pcm_hw_params_get_rate_min(params, &rmin, &dir) >= 0 &&
        snd_pcm_hw_params_get_rate_max(params, &rmax, &dir) >= 0) {
      pcm.minRate = pcm.minRate == 0 ? rmin : std::max<double>(pcm.minRate, rmin);
      pcm.maxRate = pcm.maxRate == 0 ? rmax : std::min<double>(pcm.maxRate, rmax);
    }
    snd_pcm_uframes_t pmin = 0, pmax = 0;
    if (snd_pcm_hw_params_get_period_size_min(params, &pmin, &dir) >= 0 &&
        snd_pcm_hw_params_get_period_size_max(params, &pmax, &dir) >= 0) {
      pcm.minPeriod = std::max<double>(pcm.minPeriod, static_cast<double>(pmin));
      pcm.maxPeriod = pcm.maxPeriod == 0
                          ? static_cast<double>(pmax)
                          : std::min<double>(pcm.maxPeriod, static_cast<double>(pmax));
    }
  }
  if (params) snd_pcm_hw_params_free(params);
  snd_pcm_close(handle);
}

int rtCallback(void* output, void* input, unsigned int frames, double time, RtAudioStreamStatus,
               void* user) {
  return static_cast<AlsaDevice*>(user)->callback(output, input, frames, time);
}

}  // namespace

std::string AlsaPCM::uid() const {
  return "hw:CARD=" + cardID + ",DEV=" + std::to_string(device);
}

std::vector<AlsaPCM> listAlsaPCMs() {
  std::vector<AlsaPCM> found;
  int card = -1;
  while (snd_card_next(&card) >= 0 && card >= 0) {
    snd_ctl_t* ctl = nullptr;
    const std::string name = "hw:" + std::to_string(card);
    if (snd_ctl_open(&ctl, name.c_str(), 0) < 0) continue;
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_malloc(&info);
    if (info && snd_ctl_card_info(ctl, info) >= 0) {
      int device = -1;
      while (snd_ctl_pcm_next_device(ctl, &device) >= 0 && device >= 0) {
        AlsaPCM pcm;
        pcm.cardID = snd_ctl_card_info_get_id(info);
        pcm.cardName = snd_ctl_card_info_get_name(info);
        pcm.device = device;
        snd_pcm_info_t* pcmInfo = nullptr;
        snd_pcm_info_malloc(&pcmInfo);
        std::string pcmName;
        if (pcmInfo) {
          snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(device));
          snd_pcm_info_set_subdevice(pcmInfo, 0);
          snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_PLAYBACK);
          if (snd_ctl_pcm_info(ctl, pcmInfo) < 0) {
            snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_CAPTURE);
            snd_ctl_pcm_info(ctl, pcmInfo);
          }
          pcmName = snd_pcm_info_get_name(pcmInfo);
          snd_pcm_info_free(pcmInfo);
        }
        pcm.name = pcmName.empty() ? pcm.cardName : pcm.cardName + ": " + pcmName;
        probe(pcm, SND_PCM_STREAM_PLAYBACK);
        probe(pcm, SND_PCM_STREAM_CAPTURE);
        found.push_back(pcm);
      }
    }
    if (info) snd_ctl_card_info_free(info);
    snd_ctl_close(ctl);
  }
  return found;
}

AlsaDevice::AlsaDevice(uint32_t id, AlsaPCM pcm, HostClock& clock)
    : id_(id), pcm_(std::move(pcm)), clock_(clock) {}

AlsaDevice::~AlsaDevice() {
  disconnect();
}

void AlsaDevice::update(const AlsaPCM& pcm) {
  std::lock_guard<std::mutex> hold(lock_);
  // A device that is streaming cannot be probed (it is busy): keep what was read before.
  if (pcm.inputChannels + pcm.outputChannels > 0) pcm_ = pcm;
}

void AlsaDevice::disconnect() {
  gone_ = true;
  std::lock_guard<std::mutex> hold(lock_);
  for (auto& slot : slots_) slot.running = false;
  closeStream();
}

std::optional<std::string> AlsaDevice::name() const {
  return pcm_.name;
}

std::optional<std::vector<uint32_t>> AlsaDevice::streams(Scope scope) const {
  if (gone_) return std::nullopt;
  const uint32_t channels = scope == Scope::input ? pcm_.inputChannels : pcm_.outputChannels;
  if (channels == 0) return std::vector<uint32_t>{};
  return std::vector<uint32_t>{channels};
}

int32_t AlsaDevice::sampleRate(double& rate) const {
  if (gone_) return -ENODEV;
  rate = rate_;
  return kOK;
}

int32_t AlsaDevice::setSampleRate(double rate) {
  if (gone_) return -ENODEV;
  if (!(rate >= pcm_.minRate && rate <= pcm_.maxRate)) return -EINVAL;
  std::lock_guard<std::mutex> hold(lock_);
  if (rate == rate_) return kOK;
  const double old = rate_;
  const bool wasOpen = audio_ != nullptr;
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

int32_t AlsaDevice::sampleRateRanges(std::vector<std::pair<double, double>>& ranges) const {
  if (gone_) return -ENODEV;
  ranges.clear();
  for (double r : kStandardRates)
    if (r >= pcm_.minRate && r <= pcm_.maxRate) ranges.emplace_back(r, r);
  return kOK;
}

int32_t AlsaDevice::bufferSize(uint32_t& frames) const {
  if (gone_) return -ENODEV;
  frames = bufferFrames_;
  return kOK;
}

int32_t AlsaDevice::setBufferSize(uint32_t frames) {
  if (gone_) return -ENODEV;
  if (frames < pcm_.minPeriod || frames > std::min<double>(pcm_.maxPeriod, kMaxBuffer))
    return -EINVAL;
  std::lock_guard<std::mutex> hold(lock_);
  if (frames == bufferFrames_) return kOK;
  const uint32_t old = bufferFrames_;
  const bool wasOpen = audio_ != nullptr;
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

int32_t AlsaDevice::bufferRange(double& low, double& high) const {
  if (gone_) return -ENODEV;
  if (!(pcm_.maxPeriod > 0)) return -1;
  low = pcm_.minPeriod;
  high = std::min<double>(pcm_.maxPeriod, kMaxBuffer);
  return kOK;
}

int32_t AlsaDevice::latency(Scope scope, uint32_t& frames) const {
  if (gone_ || !audio_ || scope != Scope::input) return -1;
  frames = static_cast<uint32_t>(std::max(audio_->getStreamLatency(), 0l));
  return kOK;
}

int32_t AlsaDevice::safetyOffset(Scope, uint32_t& frames) const {
  if (gone_) return -ENODEV;
  frames = 0;
  return kOK;
}

int32_t AlsaDevice::createIOProc(IOProc proc, int& procID) {
  if (gone_) return -ENODEV;
  std::lock_guard<std::mutex> hold(lock_);
  for (int i = 0; i < kSlots; ++i) {
    auto& slot = slots_[static_cast<size_t>(i)];
    if (slot.created) continue;
    slot.proc = std::move(proc);
    slot.created = true;
    procID = i + 1;
    return kOK;
  }
  return -ENOSPC;
}

int32_t AlsaDevice::startIOProc(int procID) {
  if (gone_) return -ENODEV;
  std::lock_guard<std::mutex> hold(lock_);
  if (procID < 1 || procID > kSlots || !slots_[static_cast<size_t>(procID - 1)].created)
    return -EINVAL;
  slots_[static_cast<size_t>(procID - 1)].running = true;
  if (!audio_) {
    const int32_t status = openStream();
    if (status != kOK) {
      slots_[static_cast<size_t>(procID - 1)].running = false;
      return status;
    }
  }
  return kOK;
}

int32_t AlsaDevice::stopIOProc(int procID) {
  std::lock_guard<std::mutex> hold(lock_);
  if (procID < 1 || procID > kSlots || !slots_[static_cast<size_t>(procID - 1)].created)
    return -EINVAL;
  slots_[static_cast<size_t>(procID - 1)].running = false;
  while (inCycle_.load()) std::this_thread::yield();
  if (!anyRunning()) closeStream();
  return kOK;
}

int32_t AlsaDevice::destroyIOProc(int procID) {
  if (stopIOProc(procID) != kOK) return -EINVAL;
  std::lock_guard<std::mutex> hold(lock_);
  slots_[static_cast<size_t>(procID - 1)].proc = nullptr;
  slots_[static_cast<size_t>(procID - 1)].created = false;
  return kOK;
}

bool AlsaDevice::anyRunning() const {
  return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.running.load(); });
}

int32_t AlsaDevice::openStream() {
  try {
    auto audio = std::make_unique<RtAudio>(RtAudio::LINUX_ALSA);
    audio->showWarnings(false);
    // RtAudio names ALSA devices "hw:<card name>,<device>".
    const std::string wanted = "hw:" + pcm_.cardName + "," + std::to_string(pcm_.device);
    int index = -1;
    const unsigned int count = audio->getDeviceCount();
    for (unsigned int i = 0; i < count; ++i) {
      const RtAudio::DeviceInfo info = audio->getDeviceInfo(i);
      if (info.probed && info.name.rfind(wanted, 0) == 0) {
        index = static_cast<int>(i);
        break;
      }
    }
    if (index < 0) return -ENODEV;
    RtAudio::StreamParameters out, in;
    out.deviceId = in.deviceId = static_cast<unsigned int>(index);
    out.nChannels = pcm_.outputChannels;
    in.nChannels = pcm_.inputChannels;
    unsigned int frames = bufferFrames_;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_SCHEDULE_REALTIME | RTAUDIO_MINIMIZE_LATENCY;
    options.streamName = "Tavrin";
    audio->openStream(out.nChannels ? &out : nullptr, in.nChannels ? &in : nullptr, RTAUDIO_FLOAT32,
                      static_cast<unsigned int>(rate_), &frames, &rtCallback, this, &options);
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

void AlsaDevice::closeStream() {
  if (!audio_) return;
  try {
    if (audio_->isStreamRunning()) audio_->stopStream();
    if (audio_->isStreamOpen()) audio_->closeStream();
  } catch (const RtAudioError&) {
    // The card went away while streaming: there is nothing left to close.
  }
  audio_.reset();
}

// IO thread: no allocation, no locks.
int AlsaDevice::callback(void* output, void* input, unsigned int frames, double) {
  RealtimeScope scope;
  inCycle_ = true;
  frames = std::min(frames, kMaxBuffer);
  AudioBuffer in{pcm_.inputChannels, frames * pcm_.inputChannels * 4, static_cast<float*>(input)};
  AudioBuffer out{pcm_.outputChannels, frames * pcm_.outputChannels * 4,
                  static_cast<float*>(output)};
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
  for (auto& slot : slots_)
    if (slot.running.load()) slot.proc(input ? &inList : nullptr, &outList, time, frames);
  frameCount_ += frames;
  inCycle_ = false;
  return 0;
}

}  // namespace tavrin::audiodevice
