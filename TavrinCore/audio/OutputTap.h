#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "TavrinCore/audio/PeakMeter.h"
#include "TavrinCore/realtime/AtomicInt64.h"
#include "TavrinCore/realtime/SPSCRing.h"

namespace tavrin {

// Carries what the render thread sends to the mix bus over to a tap thread,
// which hands it on in buffers of up to 512 frames (the peak meter and other
// listeners). Listeners may lock and take their time: the render thread only
// copies its block into a lock-free ring and never waits. When the tap thread
// falls behind, blocks are dropped and counted, and the listener sees a gap in
// the sample times.
class OutputTap {
 public:
  using Listener = std::function<void(const TapBuffer&, const TapTime&)>;

  static constexpr int64_t maxChannels = 64;
  static constexpr int64_t bufferFrames = 512;
  static constexpr int64_t chunkSamples = 1024;

  // capacityChunks: ring size in chunks of up to 1,024 samples.
  explicit OutputTap(Listener listener, int64_t capacityChunks = 256);
  ~OutputTap();
  OutputTap(const OutputTap&) = delete;
  OutputTap& operator=(const OutputTap&) = delete;

  // Render thread: no allocation, no locks. Copies one block (non-interleaved
  // channels) stamped with the output sample time of its first frame.
  // Channels beyond maxChannels are not tapped.
  void write(const float* const* channels, int64_t channelCount, int64_t frames, int64_t sampleTime,
             double sampleRate) noexcept;

  // Tap thread side: hands everything queued so far to the listener, in
  // buffers of up to 512 contiguous frames. The tap thread calls it every 5 ms;
  // tests call it directly instead of starting the thread.
  void drain();

  // Starts and stops the tap thread ("Tavrin output tap", polls every 5 ms).
  void start();
  void stop();

  // Frames the render thread could not queue because the ring was full.
  int64_t framesDropped() const { return dropped_.load(); }

 private:
  struct Chunk {
    int64_t sampleTime = 0;
    double sampleRate = 0.0;
    int64_t frames = 0;
    int64_t channels = 0;
    float samples[chunkSamples] = {};  // channel-major: channel c at c × frames
  };

  void gather();
  void flush();

  Listener listener_;
  SPSCRing<Chunk> ring_;
  AtomicInt64 dropped_;
  Chunk staging_;  // render side only

  // Tap thread side: the buffer being gathered.
  std::vector<std::vector<float>> gathered_;
  std::vector<const float*> pointers_;
  int64_t gatheredFrames_ = 0;
  int64_t gatheredChannels_ = 0;
  int64_t gatheredTime_ = 0;
  double gatheredRate_ = 0.0;

  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace tavrin
