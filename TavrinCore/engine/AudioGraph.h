#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "TavrinCore/platform/audiodevice/AudioTypes.h"
#include "TavrinCore/platform/audiodevice/DeviceLayer.h"
#include "TavrinCore/realtime/AtomicInt64.h"
#include "TavrinCore/transport/TransportRenderer.h"

namespace tavrin {

// The small audio graph between a device and the transport renderer: one IO
// procedure on the device that hands the renderer a table of up to 64
// channel buffers and the buffer's sample and host time, in pieces of at most
// 16,384 frames. The same procedure serves the null device, a sound card and
// an offline render.
//
// Graph channel c plays on device channel c (counted across the device's
// streams) for every c below both counts; device channels past the graph's
// stay as the device handed them. When the device hands one buffer per
// channel the renderer writes straight into them; interleaved streams get
// the renderer's planes added in afterwards. Our procedure is the only one
// that writes a device's outputs.
class AudioGraph {
 public:
  // graphChannels: the channels the renderer fills, 1 to 64; 0 takes as many
  // as the device hands over (at most 64).
  explicit AudioGraph(TransportRenderer& renderer, int graphChannels = 0);
  ~AudioGraph();
  AudioGraph(const AudioGraph&) = delete;
  AudioGraph& operator=(const AudioGraph&) = delete;

  // The procedure, for a device's procedure table or an offline render.
  audiodevice::IOProc ioProc();

  // Main thread: registers and starts the procedure on the device (detaching
  // from any previous one first). Returns the device's status.
  int32_t attach(audiodevice::LayerDevice& device);
  // Main thread: returns once no cycle runs the procedure any more.
  void detach();
  bool isAttached() const { return device_ != nullptr; }
  int graphChannels() const { return graphChannels_; }

  // How often the device's stream started over under the procedure (its
  // sample time went back): the stream was reopened, for a new rate or IO
  // buffer size. Any thread.
  int64_t streamRestarts() const { return restarts_.load(); }

  // IO thread: no allocation, no locks.
  void process(const audiodevice::AudioBufferList* input, audiodevice::AudioBufferList* output,
               const audiodevice::AudioTimeStamp& time, uint32_t frames) noexcept;

 private:
  void renderPlanar(audiodevice::AudioBufferList& output, int channels, int64_t start,
                    uint64_t host, uint32_t frames) noexcept;
  void renderInterleaved(audiodevice::AudioBufferList* output, int channels, int64_t start,
                         uint64_t host, uint32_t frames) noexcept;

  TransportRenderer& renderer_;
  int graphChannels_;
  std::unique_ptr<float[]> planes_;
  std::array<float*, TransportRenderer::maxChannels> table_{};
  std::array<float*, TransportRenderer::maxChannels> direct_{};
  audiodevice::LayerDevice* device_ = nullptr;
  int procID_ = 0;
  // IO side: the sample time the next cycle should start at.
  int64_t expectedSample_ = -1;
  AtomicInt64 restarts_;
};

}  // namespace tavrin
