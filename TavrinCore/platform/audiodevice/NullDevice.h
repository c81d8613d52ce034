#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/audiodevice/DeviceLayer.h"
#include "TavrinCore/platform/audiodevice/IOProcTable.h"

namespace tavrin::audiodevice {

// "Null Output": a device with no hardware behind it, always listed. It
// calls its IO procedures at the pace its rate and buffer size give, measured
// on a HostClock, and its input channels carry a scripted signal. Used where
// no sound card exists (CI, headless machines) and in tests.
class NullDevice final : public LayerDevice {
 public:
  struct Config {
    uint32_t id = 1;
    std::string uid = "tavrin.null";
    std::string name = "Null Output";
    double sampleRate = 48000;
    uint32_t bufferFrames = 512;
    std::vector<uint32_t> inputStreams = {2};
    std::vector<uint32_t> outputStreams = {2};
    std::vector<double> rates = {44100, 48000, 88200, 96000, 176400, 192000};
    uint32_t minBuffer = 16;
    uint32_t maxBuffer = 4096;
    // Paced: a thread of its own calls the procedures as host time passes.
    // Not paced: the owner calls pump() after moving its clock.
    bool paced = true;
  };

  // The input signal: sample of an input channel (counted across streams)
  // at a stream frame. Runs on the IO thread; must be realtime-safe.
  using InputScript = std::function<float(uint32_t channel, int64_t frame)>;

  NullDevice(Config config, HostClock& clock);
  ~NullDevice() override;

  // Set before any procedure starts.
  void setInputScript(InputScript script) { script_ = std::move(script); }

  // Runs every cycle whose end lies at or before the clock's now. Returns
  // the number of cycles run.
  int64_t pump();
  // The device goes away: procedures stop being called and every request
  // answers -ENODEV.
  void unplug();
  bool unplugged() const { return gone_.load(); }
  int64_t cycles() const { return cycles_.load(); }

  uint32_t id() const override { return config_.id; }
  std::optional<std::string> uid() const override { return config_.uid; }
  std::optional<std::string> name() const override { return config_.name; }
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

 private:
  void runCycle();
  void openStream();
  void closeStream();
  void threadBody();

  Config config_;
  HostClock& clock_;
  InputScript script_;
  IOProcTable procs_;
  std::vector<std::vector<float>> inputData_;
  std::vector<std::vector<float>> outputData_;
  std::vector<AudioBuffer> inputBuffers_;
  std::vector<AudioBuffer> outputBuffers_;
  std::atomic<bool> gone_{false};
  std::atomic<int64_t> cycles_{0};

  // The open stream: its start on the host clock and the cycles run since.
  std::mutex streamLock_;  // main side only: opening, closing, settings
  bool open_ = false;
  int64_t startNanos_ = 0;
  int64_t streamCycles_ = 0;
  std::thread thread_;
  std::atomic<bool> stopThread_{false};
  std::mutex wakeLock_;
  std::condition_variable wake_;
};

}  // namespace tavrin::audiodevice
