#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "TavrinCore/audio/OutputTap.h"
#include "TavrinCore/audio/PeakMeter.h"
#include "TavrinCore/engine/AudioGraph.h"
#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/platform/audiodevice/AudioInputTap.h"
#include "TavrinCore/platform/audiodevice/DeviceLayer.h"

namespace tavrin {

// The largest magnitude seen on each output channel while a probe runs. Fed
// on the tap thread, read on the main thread.
class ChannelPeaks {
 public:
  explicit ChannelPeaks(size_t channels) : peaks_(channels, 0.0f) {}
  void ingest(const TapBuffer& buffer);
  std::vector<float> peaks() const;

 private:
  mutable std::mutex lock_;
  std::vector<float> peaks_;
};

// The engine's own audio graph: the renderer's procedure on the output
// device (or the offline stand-in for one), the channel map onto the device,
// the peak tap on the mix bus, the LTC input tap, and the watch on the
// device's stream that raises a configuration change.
class EngineGraph : public EngineCollaborator {
 public:
  EngineGraph(MultitrackEngine& engine, EngineContext& context);
  ~EngineGraph();

  // Renders through an offline graph of this rate and channel count instead
  // of a device; the graph starts with the first play.
  void useOfflineOutput(double sampleRate, int64_t channels);
  // Builds the graph anew for the chosen output device and starts it: output
  // rate, channel facts, channel map, LTC channel, the renderer's procedure.
  // Throws Error when no output can be opened or started.
  void startEngine();
  bool isEngineRunning() const { return engineRunning_; }
  // Stops the audio: the LTC input tap and the graph's procedure.
  void stopAudio();
  // The graph's procedure, for the offline device or a test standing in for
  // one; null before the graph starts.
  AudioGraph* audioGraph() { return graph_.get(); }
  // Stops everything with a thread (graph, taps): nothing runs the renderer
  // afterwards.
  void teardown();

  // The device the output plays through, as chosen (0: the system default).
  uint32_t outputDeviceID() const { return outputDeviceID_; }
  void setOutputDeviceID(uint32_t id) { outputDeviceID_ = id; }
  // The device the running graph is attached to, or null.
  const std::shared_ptr<audiodevice::LayerDevice>& device() const { return device_; }

  // Entry d names the graph channel that plays on device channel d, -1 none;
  // empty for a device without outputs or an offline graph.
  std::vector<int32_t> outputChannelMap() const { return channelMap_; }
  // The channel map of a graph of `graphChannels` on a device of
  // `deviceChannels` outputs.
  static std::vector<int32_t> channelMap(int64_t graphChannels, int64_t deviceChannels);
  // The device channel that carries LTC for a song channel on a graph of
  // `graphChannels`; none when it would fall on the first pair.
  static std::optional<int64_t> ltcDeviceChannel(int64_t songChannel, int64_t graphChannels);

  // The peak tap on the mix bus (the meter's buffers of 512 frames).
  void installPeakTap();
  void removePeakTap();
  PeakMeter& peakMeter() { return peakMeter_; }

  // Measures the peak of every output channel over the next `seconds` of
  // output (fed by the peak tap) and hands them to `done` on the main queue.
  void outputChannelPeaks(double seconds, std::function<void(std::vector<float>)> done);
  // The mix bus's tap, for tests that drain it themselves.
  OutputTap& outputTap() { return *tap_; }

  // Rebuilds the LTC input tap for the chase while the graph starts, and
  // starts it once the graph runs.
  void makeLTCInputTap();
  void startLTCInput();

  // Main thread, from the poll timer: true when the graph's stream changed
  // under it (reopened, another rate, the device gone) since the last start.
  bool configurationChanged() const;

 private:
  std::unique_ptr<AudioGraph> graph_;
  std::shared_ptr<audiodevice::LayerDevice> device_;
  uint32_t outputDeviceID_ = 0;
  std::vector<int32_t> channelMap_;
  bool engineRunning_ = false;
  int64_t restartsAtStart_ = 0;
  PeakMeter peakMeter_;
  std::mutex probeLock_;
  std::shared_ptr<ChannelPeaks> probe_;
  std::unique_ptr<OutputTap> tap_;
  std::unique_ptr<AudioInputTap> inputTap_;
};

}  // namespace tavrin
