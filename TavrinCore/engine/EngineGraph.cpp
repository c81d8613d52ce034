// The engine's own audio graph: the renderer's procedure on the output
// device, the channel map, the peak tap and the LTC input tap.
#include "TavrinCore/engine/EngineGraph.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/audiodevice/AudioDeviceControl.h"

namespace tavrin {

using audiodevice::kOK;
using audiodevice::Scope;

EngineGraph::EngineGraph(MultitrackEngine& engine, EngineContext& context)
    : EngineCollaborator(engine, context),
      tap_(std::make_unique<OutputTap>([this](const TapBuffer& buffer, const TapTime& time) {
        peakMeter_.process(buffer, time);
        std::shared_ptr<ChannelPeaks> probe;
        {
          std::lock_guard<std::mutex> hold(probeLock_);
          probe = probe_;
        }
        if (probe) probe->ingest(buffer);
      })) {}

void ChannelPeaks::ingest(const TapBuffer& buffer) {
  if (!buffer.channels) return;
  std::lock_guard<std::mutex> hold(lock_);
  const size_t n =
      std::min(peaks_.size(), static_cast<size_t>(std::max<int64_t>(buffer.channelCount, 0)));
  for (size_t c = 0; c < n; ++c) {
    const float* samples = buffer.channels[c];
    float m = 0.0f;
    for (int64_t k = 0; k < buffer.frames; ++k) m = std::max(m, std::fabs(samples[k]));
    peaks_[c] = std::max(peaks_[c], m);
  }
}

std::vector<float> ChannelPeaks::peaks() const {
  std::lock_guard<std::mutex> hold(lock_);
  return peaks_;
}

void EngineGraph::outputChannelPeaks(double seconds, std::function<void(std::vector<float>)> done) {
  auto probe = std::make_shared<ChannelPeaks>(static_cast<size_t>(state_.graphOutputChannels));
  {
    std::lock_guard<std::mutex> hold(probeLock_);
    probe_ = probe;
  }
  std::weak_ptr<MultitrackEngine> weak = engine_.weak_from_this();
  context_.queue.after(std::max(seconds, 0.0), [weak, probe, done = std::move(done)] {
    if (auto engine = weak.lock()) {
      EngineGraph& graph = engine->graph();
      std::lock_guard<std::mutex> hold(graph.probeLock_);
      if (graph.probe_ == probe) graph.probe_.reset();
    }
    if (done) done(probe->peaks());
  });
}

EngineGraph::~EngineGraph() {
  teardown();
}

void EngineGraph::useOfflineOutput(double sampleRate, int64_t channels) {
  state_.offlineSampleRate = sampleRate;
  state_.offlineOutputChannels = channels;
}

std::vector<int32_t> EngineGraph::channelMap(int64_t graphChannels, int64_t deviceChannels) {
  if (deviceChannels <= 0) return {};
  std::vector<int32_t> map(static_cast<size_t>(deviceChannels), -1);
  const int64_t shared = std::min(graphChannels, deviceChannels);
  for (int64_t i = 0; i < shared; ++i) map[static_cast<size_t>(i)] = static_cast<int32_t>(i);
  return map;
}

std::optional<int64_t> EngineGraph::ltcDeviceChannel(int64_t songChannel, int64_t graphChannels) {
  const int64_t last = std::max<int64_t>(graphChannels, 2) - 1;
  const int64_t channel = std::clamp<int64_t>(songChannel, 0, last);
  // The first pair carries the stems: timecode never goes there.
  if (channel < 2) return std::nullopt;
  return channel;
}

void EngineGraph::startEngine() {
  engine_.device().selectOutputDevice();
  engine_.device().applyPreferredIOBuffer();

  // The output's format: the device's rate and all its output channels.
  double rate = 0.0;
  int64_t deviceChannels = 0;
  std::shared_ptr<audiodevice::LayerDevice> device;
  if (state_.offlineSampleRate) {
    rate = *state_.offlineSampleRate;
    deviceChannels = state_.offlineOutputChannels.value_or(2);
  } else {
    const uint32_t id = AudioDeviceControl::outputDeviceID(outputDeviceID_);
    device = AudioDeviceControl::layer().find(id);
    if (!device) throw Error(fmt::format(fmt::runtime(texts::engine::kNoOutputDevice), id));
    if (const int32_t status = device->sampleRate(rate); status != kOK)
      throw Error(fmt::format(fmt::runtime(texts::engine::kOutputUnreadable), status));
    if (const auto streams = device->streams(Scope::output))
      for (uint32_t channels : *streams) deviceChannels += channels;
  }
  // A mono or channel-less device still gets a pair (the second channel goes
  // nowhere), a wide one its first 64.
  const int64_t graphChannels =
      std::clamp<int64_t>(deviceChannels, 2, TransportRenderer::maxChannels);
  state_.outputSampleRate = rate;

  // One procedure only: the old graph lets go of its device first. A graph
  // of the same width is kept, so whatever drives it (an offline render)
  // keeps its handle across a restart.
  if (graph_) graph_->detach();
  if (!graph_ || graph_->graphChannels() != static_cast<int>(graphChannels))
    graph_ = std::make_unique<AudioGraph>(*context_.renderer, static_cast<int>(graphChannels));
  device_ = device;
  engineRunning_ = false;

  makeLTCInputTap();
  channelMap_ = device ? channelMap(graphChannels, deviceChannels) : std::vector<int32_t>{};
  state_.graphOutputChannels = graphChannels;
  state_.deviceOutputChannels = graphChannels;
  state_.deviceTotalOutputChannels = deviceChannels;
  state_.ltcDeviceChannel = ltcDeviceChannel(state_.song.sync.out.ltc.channel, graphChannels);

  // The mix bus feeds the peak tap; its thread runs while the tap is
  // installed, and the pointer changes only while no procedure runs.
  context_.renderer->setOutputTap(tap_.get());
  startLTCInput();
  if (device) {
    if (const int32_t status = graph_->attach(*device); status != kOK)
      throw Error(fmt::format(fmt::runtime(texts::engine::kOutputStartFailed), status));
    restartsAtStart_ = graph_->streamRestarts();
    double started = rate;
    if (device->sampleRate(started) == kOK && started > 0.0) state_.outputSampleRate = started;
    uint32_t latency = 0;
    uint32_t safety = 0;
    device->latency(Scope::output, latency);
    device->safetyOffset(Scope::output, safety);
    state_.outputLatencySeconds =
        static_cast<double>(latency + safety) / std::max(state_.outputSampleRate, 1.0);
  }
  engineRunning_ = true;
  if (SyncOut* syncOut = engine_.sync().syncOut()) {
    syncOut->presentationLatencySeconds.store(state_.outputLatencySeconds);
    syncOut->nominalSampleRate.store(state_.outputSampleRate);
  }
  if (device) engine_.device().refreshDeviceInfo();
  engine_.sync().updateSyncInContext();
}

void EngineGraph::stopAudio() {
  if (inputTap_) {
    inputTap_->stop();
    inputTap_.reset();
  }
  if (graph_) graph_->detach();
  device_.reset();
  engineRunning_ = false;
}

void EngineGraph::teardown() {
  stopAudio();
  removePeakTap();
  graph_.reset();
  if (context_.renderer) context_.renderer->setOutputTap(nullptr);
}

void EngineGraph::installPeakTap() {
  if (state_.tapInstalled) return;
  tap_->start();
  state_.tapInstalled = true;
}

void EngineGraph::removePeakTap() {
  if (!state_.tapInstalled) return;
  tap_->stop();
  state_.tapInstalled = false;
}

void EngineGraph::makeLTCInputTap() {
  if (inputTap_) {
    inputTap_->stop();
    inputTap_.reset();
  }
  if (state_.deviceInputChannels != 0) state_.deviceInputChannels = 0;
  if (!state_.inputDeviceName.empty()) state_.inputDeviceName.clear();
  SyncIn* syncIn = engine_.sync().syncIn();
  if (!syncIn || engine_.sync().syncInputInForce().source != ChaseSource::ltc) return;
  uint32_t device = 0;
  try {
    device = AudioDeviceControl::outputDeviceID(outputDeviceID_);
  } catch (const std::exception&) {
    return;
  }
  try {
    inputTap_ = std::make_unique<AudioInputTap>(device, syncIn->ltcChannel(), syncIn->tapHandler());
  } catch (const std::exception& error) {
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kLTCChaseWaiting), error.what()));
    return;
  }
  try {
    state_.inputDeviceName = AudioDeviceControl::name(device);
  } catch (const std::exception&) {
    state_.inputDeviceName.clear();
  }
  state_.deviceInputChannels = inputTap_->channelCount();
}

void EngineGraph::startLTCInput() {
  if (!inputTap_) return;
  try {
    inputTap_->start();
  } catch (const std::exception& error) {
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kLTCChase), error.what()));
    inputTap_.reset();
    state_.deviceInputChannels = 0;
    // The tap is gone: no device is named as its input any more.
    state_.inputDeviceName.clear();
    return;
  }
  context_.appendLog(fmt::format(fmt::runtime(texts::engine::kLTCChaseInput),
                                 state_.inputDeviceName, inputTap_->channelCount(),
                                 static_cast<int64_t>(inputTap_->sampleRate()),
                                 engine_.sync().syncInputInForce().ltcChannel + 1));
}

bool EngineGraph::configurationChanged() const {
  if (!engineRunning_ || !device_ || !graph_) return false;
  double rate = 0.0;
  if (device_->sampleRate(rate) != kOK) return true;  // the device went away
  if (rate != state_.outputSampleRate) return true;
  return graph_->streamRestarts() != restartsAtStart_;
}

}  // namespace tavrin
