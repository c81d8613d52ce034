#include "TavrinCore/platform/audiodevice/AudioDeviceControl.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <set>

#include "TavrinCore/platform/audiodevice/SystemDeviceLayer.h"
#include "TavrinCore/platform/audiodevice/Texts.h"

namespace tavrin {

namespace {

std::atomic<audiodevice::DeviceLayer*> gLayer{nullptr};

[[noreturn]] void fail(const char* text, int32_t status) {
  throw AudioDeviceControl::DeviceError(fmt::format("{} ({})", text, status));
}

std::shared_ptr<audiodevice::LayerDevice> find(uint32_t id) {
  return AudioDeviceControl::layer().find(id);
}

// A device that has gone away answers as the hardware would: no such device.
constexpr int32_t kGone = -ENODEV;

int64_t sumChannels(const audiodevice::LayerDevice& device, audiodevice::Scope scope) {
  const auto streams = device.streams(scope);
  if (!streams) return 0;
  int64_t total = 0;
  for (uint32_t n : *streams) total += n;
  return total;
}

}  // namespace

AudioDeviceControl::ListenerToken::ListenerToken(audiodevice::DeviceLayer& layer, int listenerID)
    : layer_(layer), listenerID_(listenerID) {}

AudioDeviceControl::ListenerToken::~ListenerToken() {
  layer_.removeDeviceListListener(listenerID_);
}

audiodevice::DeviceLayer& AudioDeviceControl::layer() {
  if (auto* layer = gLayer.load()) return *layer;
  return audiodevice::SystemDeviceLayer::shared();
}

void AudioDeviceControl::useLayer(audiodevice::DeviceLayer* layer) {
  gLayer = layer;
}

std::vector<AudioDeviceControl::Device> AudioDeviceControl::allDevices() {
  std::vector<Device> result;
  const auto devices = layer().devices();
  if (!devices) return result;
  for (const auto& d : *devices) {
    const int64_t in = sumChannels(*d, Scope::input);
    const int64_t out = sumChannels(*d, Scope::output);
    if (in + out < 1) continue;
    const auto uid = d->uid();
    if (!uid) continue;
    result.push_back(
        {*uid, d->id(), d->name().value_or(texts::audiodevice::unknownDevice), in, out});
  }
  return result;
}

std::vector<AudioDeviceControl::Device> AudioDeviceControl::inputDevices() {
  std::vector<Device> result;
  for (auto& d : allDevices())
    if (d.inputChannels > 0) result.push_back(std::move(d));
  return result;
}

std::vector<AudioDeviceControl::Device> AudioDeviceControl::outputDevices() {
  std::vector<Device> result;
  for (auto& d : allDevices())
    if (d.outputChannels > 0) result.push_back(std::move(d));
  return result;
}

std::optional<AudioDeviceControl::Device> AudioDeviceControl::device(const std::string& uid) {
  for (auto& d : allDevices())
    if (d.id == uid) return d;
  return std::nullopt;
}

std::string AudioDeviceControl::name(uint32_t deviceID) {
  const auto d = find(deviceID);
  if (!d) return texts::audiodevice::unknownDevice;
  return d->name().value_or(texts::audiodevice::unknownDevice);
}

int64_t AudioDeviceControl::channelCount(uint32_t deviceID, Scope scope) {
  const auto d = find(deviceID);
  return d ? sumChannels(*d, scope) : 0;
}

double AudioDeviceControl::sampleRate(uint32_t deviceID) {
  const auto d = find(deviceID);
  double rate = 0;
  const int32_t status = d ? d->sampleRate(rate) : kGone;
  if (status != 0) fail(texts::audiodevice::couldNotReadSampleRate, status);
  return rate;
}

void AudioDeviceControl::setSampleRate(double rate, uint32_t deviceID) {
  const auto d = find(deviceID);
  const int32_t status = d ? d->setSampleRate(rate) : kGone;
  if (status != 0) {
    // The rate as a whole number, its fraction dropped.
    const double whole = std::isfinite(rate) ? std::trunc(rate) : 0;
    throw DeviceError(fmt::format("{} {:.0f} Hz ({})", texts::audiodevice::deviceRefusedSampleRate,
                                  whole, status));
  }
}

std::vector<double> AudioDeviceControl::availableSampleRates(uint32_t deviceID) {
  const auto d = find(deviceID);
  std::vector<std::pair<double, double>> ranges;
  const int32_t status = d ? d->sampleRateRanges(ranges) : kGone;
  if (status != 0) fail(texts::audiodevice::couldNotListSampleRates, status);
  std::set<double> ends;
  for (const auto& [low, high] : ranges) ends.insert(low), ends.insert(high);
  return {ends.begin(), ends.end()};
}

uint32_t AudioDeviceControl::ioBufferSize(uint32_t deviceID) {
  const auto d = find(deviceID);
  uint32_t frames = 0;
  const int32_t status = d ? d->bufferSize(frames) : kGone;
  if (status != 0) fail(texts::audiodevice::couldNotReadBufferSize, status);
  return frames;
}

void AudioDeviceControl::setIOBufferSize(uint32_t frames, uint32_t deviceID) {
  const auto d = find(deviceID);
  const int32_t status = d ? d->setBufferSize(frames) : kGone;
  if (status != 0)
    throw DeviceError(
        fmt::format("{} {} frames ({})", texts::audiodevice::deviceRefusedBuffer, frames, status));
}

AudioDeviceControl::BufferRange AudioDeviceControl::ioBufferRange(uint32_t deviceID) {
  const auto d = find(deviceID);
  double low = 0, high = 0;
  const int32_t status = d ? d->bufferRange(low, high) : kGone;
  if (status != 0) fail(texts::audiodevice::couldNotReadBufferRange, status);
  // Callers expect a valid closed range: a reversed or non-finite answer is
  // read as the nearest sensible one.
  if (!std::isfinite(low) || low < 0) low = 0;
  if (!std::isfinite(high) || high > 4294967295.0) high = 4294967295.0;
  if (high < low) std::swap(low, high);
  return {static_cast<uint32_t>(low), static_cast<uint32_t>(high)};
}

uint32_t AudioDeviceControl::outputDeviceID(uint32_t engineOutputDevice) {
  if (engineOutputDevice != 0) return engineOutputDevice;
  uint32_t id = 0;
  const int32_t status = layer().defaultOutputDevice(id);
  if (status != 0) fail(texts::audiodevice::noDefaultOutputDevice, status);
  if (id == 0) fail(texts::audiodevice::noDefaultOutputDevice, -1);
  return id;
}

int64_t AudioDeviceControl::inputLatencyFrames(uint32_t deviceID) {
  const auto d = find(deviceID);
  if (!d) return 0;
  uint32_t latency = 0, offset = 0;
  if (d->latency(Scope::input, latency) != 0) latency = 0;
  if (d->safetyOffset(Scope::input, offset) != 0) offset = 0;
  return static_cast<int64_t>(latency) + offset;
}

std::shared_ptr<AudioDeviceControl::ListenerToken> AudioDeviceControl::observeDeviceList(
    std::function<void()> handler) {
  auto& l = layer();
  const int id = l.addDeviceListListener([handler = std::move(handler)] { handler(); });
  if (id < 0) return nullptr;
  return std::make_shared<ListenerToken>(l, id);
}

}  // namespace tavrin
