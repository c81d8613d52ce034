// The engine's audio graph: the renderer's procedure on the output, the
// output's facts, and the offline stand-in for a device.
#include <algorithm>

#include "TavrinCore/engine/EngineGraph.h"

#include "TavrinCore/engine/MultitrackEngine.h"

namespace tavrin {

void EngineGraph::useOfflineOutput(double sampleRate, int64_t channels) {
  state_.offlineSampleRate = sampleRate;
  state_.offlineOutputChannels = channels;
}

void EngineGraph::startEngine() {
  if (engineRunning_) return;
  const double rate = state_.offlineSampleRate.value_or(state_.outputSampleRate);
  const int64_t device = state_.offlineOutputChannels.value_or(2);
  state_.outputSampleRate = rate;
  state_.deviceTotalOutputChannels = device;
  // The graph's format holds 2 to 64 channels: a mono device still gets a
  // pair (the second channel goes nowhere), a wide one its first 64.
  state_.graphOutputChannels = std::clamp<int64_t>(device, 2, TransportRenderer::maxChannels);
  state_.deviceOutputChannels = std::min<int64_t>(device, TransportRenderer::maxChannels);
  if (!graph_) graph_ = std::make_unique<AudioGraph>(*context_.renderer);
  engineRunning_ = true;
}

void EngineGraph::teardown() {
  graph_.reset();
  engineRunning_ = false;
}

}  // namespace tavrin
