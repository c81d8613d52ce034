#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrin {

// One buffer of the mix bus as the output tap delivers it: non-interleaved
// float channels.
struct TapBuffer {
  const float* const* channels = nullptr;
  int64_t frames = 0;
  int64_t channelCount = 0;
};

// Where a tapped buffer sits on the output's running sample count.
struct TapTime {
  int64_t sampleTime = 0;
  double sampleRate = 0.0;
  bool sampleTimeValid = false;
};

// The engine's tap on its own output. Finds the first audible output sample
// after playback was armed (to log the real play latency), keeps the last
// 32,768 samples of channel 0, and captures stretches of channel 0 on request.
// Runs on the tap thread (process) and the main thread (everything else), each
// access under one short lock. The render thread never touches it: it feeds
// the tap thread through the OutputTap ring.
class PeakMeter {
 public:
  static constexpr int64_t historyFrames = 32768;
  // The 32-bit float nearest to 1e-5: at or below it a sample is silence.
  static constexpr float silence = 0.00001f;

  PeakMeter();
  PeakMeter(const PeakMeter&) = delete;
  PeakMeter& operator=(const PeakMeter&) = delete;

  // Tap thread.
  void process(const TapBuffer& buffer, const TapTime& time);

  // Main thread: starts a first-audio search from the gate sample on.
  void arm(int64_t gateSample);
  // Main thread: the channel the search ignores (the LTC output), -1 none.
  void setSkipChannel(int64_t channel);
  std::optional<int64_t> firstAudioSample() const;
  bool isArmed() const;
  double tapSampleRate() const;

  // Main thread: collects `frames` channel-0 samples from sample time `from` on,
  // taking what the history still holds and the rest as it plays. A negative
  // count asks for nothing.
  void beginCapture(int64_t from, int64_t frames);
  // The captured samples once a capture was asked for and has finished.
  std::optional<std::vector<float>> capturedOutput() const;

 private:
  mutable std::mutex lock_;
  bool armed_ = false;
  std::optional<int64_t> firstAudioSample_;
  int64_t gateSample_ = 0;
  double tapSampleRate_ = 0.0;
  int64_t skipChannel_ = -1;
  int64_t captureFrom_ = 0;
  int64_t captureWanted_ = 0;
  int64_t captureFilled_ = 0;
  std::vector<float> capture_;
  bool captureActive_ = false;
  std::unique_ptr<float[]> history_;
  int64_t historyEnd_;
  int64_t historyStart_;
};

}  // namespace tavrin
