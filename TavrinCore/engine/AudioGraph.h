#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "TavrinCore/platform/audiodevice/AudioTypes.h"
#include "TavrinCore/platform/audiodevice/DeviceLayer.h"
#include "TavrinCore/transport/TransportRenderer.h"

namespace tavrin {

// The small audio graph between a device and the transport renderer: one IO
// procedure on the device that hands the renderer a table of up to 64
// separate channel buffers and the buffer's sample and host time, then adds
// the result into the device's interleaved buffers. The same procedure serves
// the null device, a sound card and an offline render.
class AudioGraph {
 public:
  explicit AudioGraph(TransportRenderer& renderer);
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

  // IO thread: no allocation, no locks.
  void process(const audiodevice::AudioBufferList* input, audiodevice::AudioBufferList* output,
               const audiodevice::AudioTimeStamp& time, uint32_t frames) noexcept;

 private:
  TransportRenderer& renderer_;
  std::unique_ptr<float[]> planes_;
  std::array<float*, TransportRenderer::maxChannels> table_{};
  audiodevice::LayerDevice* device_ = nullptr;
  int procID_ = 0;
};

}  // namespace tavrin
