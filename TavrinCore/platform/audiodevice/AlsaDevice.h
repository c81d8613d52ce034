#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/audiodevice/DeviceLayer.h"

class RtAudio;

namespace tavrin::audiodevice {

// What ALSA tells of one PCM device of a sound card.
struct AlsaPCM {
  std::string cardID;    // the card's stable id ("USB", "PCH" …)
  std::string cardName;  // the card's name as RtAudio lists it
  int device = 0;
  std::string name;  // shown to people
  uint32_t inputChannels = 0;
  uint32_t outputChannels = 0;
  double minRate = 0, maxRate = 0;
  double minPeriod = 0, maxPeriod = 0;
  std::string uid() const;  // "hw:CARD=id,DEV=n": the same across restarts
};

// Every PCM device of every sound card, in card and device order.
// Empty when there are no cards (CI has no /dev/snd).
std::vector<AlsaPCM> listAlsaPCMs();

// A sound-card device: streams through RtAudio (ALSA), settings kept here.
// Its "nominal rate" and "IO buffer size" are the settings of its open
// stream, so changing one reopens the stream.
class AlsaDevice final : public LayerDevice {
 public:
  AlsaDevice(uint32_t id, AlsaPCM pcm, HostClock& clock);
  ~AlsaDevice() override;

  const AlsaPCM& pcm() const { return pcm_; }
  void update(const AlsaPCM& pcm);
  void disconnect();

  uint32_t id() const override { return id_; }
  std::optional<std::string> uid() const override { return pcm_.uid(); }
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

  // RtAudio's callback; public only for the C trampoline.
  int callback(void* output, void* input, unsigned int frames, double streamTime);

 private:
  static constexpr int kSlots = 8;
  struct Slot {
    IOProc proc;
    bool created = false;
    std::atomic<bool> running{false};
  };
  int32_t openStream();
  void closeStream();
  bool anyRunning() const;

  uint32_t id_;
  AlsaPCM pcm_;
  HostClock& clock_;
  double rate_ = 48000;
  uint32_t bufferFrames_ = 512;
  std::array<Slot, kSlots> slots_;
  std::mutex lock_;
  std::unique_ptr<RtAudio> audio_;
  std::atomic<bool> inCycle_{false};
  std::atomic<bool> gone_{false};
  int64_t frameCount_ = 0;
  double anchorNanos_ = 0;
};

}  // namespace tavrin::audiodevice
