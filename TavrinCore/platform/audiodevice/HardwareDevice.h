#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/audiodevice/DeviceLayer.h"
#include "TavrinCore/platform/audiodevice/IOProcTable.h"
#include "TavrinCore/platform/audiodevice/JackStream.h"
#include "TavrinCore/platform/audiodevice/PulseStream.h"
#include "TavrinCore/platform/audiodevice/RtPort.h"

class RtAudio;

namespace tavrin::audiodevice {

// A device with something real behind it: a sound card (streamed through
// RtAudio's ALSA backend), a sink or source of a PulseAudio server (streamed
// through the server's own client library on a thread of ours), or a client
// of a JACK server (a client of our own on the server). Its "nominal rate" and "IO
// buffer size" are the settings of its open stream, so changing one reopens
// the stream. When the card or the server goes away mid-stream, the stream
// stops and every request answers "no such device".
class HardwareDevice final : public LayerDevice {
 public:
  HardwareDevice(uint32_t id, RtPort port, HostClock& clock);
  ~HardwareDevice() override;

  RtPort port() const;
  void update(const RtPort& port);
  void disconnect();
  bool gone() const { return gone_.load(); }

  uint32_t id() const override { return id_; }
  std::optional<std::string> uid() const override;
  std::optional<std::string> name() const override;
  std::optional<std::vector<uint32_t>> streams(Scope scope) const override;
  int32_t sampleRate(double& rate) const override;
  int32_t setSampleRate(double rate) override;
  int32_t sampleRateRanges(std::vector<std::pair<double, double>>& ranges) const override;
  int32_t bufferSize(uint32_t& frames) const override;
  int32_t setBufferSize(uint32_t frames) override;
  int32_t bufferRange(double& low, double& high) const override;
  int32_t latency(Scope scope, uint32_t& frames) const override;
  int32_t safetyOffset(Scope scope, uint32_t& frames) const override;
  int32_t createIOProc(IOProc proc, int& procID) override;
  int32_t startIOProc(int procID) override;
  int32_t stopIOProc(int procID) override;
  int32_t destroyIOProc(int procID) override;

  // RtAudio's callbacks; public only for the C trampolines.
  int callback(void* output, void* input, unsigned int frames);
  void streamError(const std::string& text);

 private:
  int32_t openStream();
  int32_t openPulseStream();
  int32_t openJackStream();
  void closeStream();
  void pulseLoop();

  uint32_t id_;
  const Backend backend_;
  // The listing is refreshed on the poll thread while others read it;
  // settings and streams are read from it under lock_ alone.
  mutable std::mutex portLock_;
  RtPort port_;
  HostClock& clock_;
  uint32_t streamInputs_ = 0, streamOutputs_ = 0;  // channels of the open stream
  double rate_;
  uint32_t bufferFrames_;
  IOProcTable procs_;
  std::mutex lock_;
  std::unique_ptr<RtAudio> audio_;
  std::unique_ptr<PulseStream> pulse_;
  std::unique_ptr<JackStream> jack_;
  std::vector<float> pulseBuffer_;
  std::thread pulseThread_;
  std::atomic<bool> pulseRunning_{false};
  std::atomic<bool> gone_{false};
  int64_t frameCount_ = 0;
  double anchorNanos_ = 0;
};

// Serialises RtAudio's device probing and stream opening, and every JACK
// client's opening and closing: the JACK client library keeps state of its
// own for all clients of a process that is not safe to use from two threads
// at once.
std::mutex& rtAudioProbeLock();

}  // namespace tavrin::audiodevice
