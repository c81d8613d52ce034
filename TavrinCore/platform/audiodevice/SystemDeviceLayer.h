#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/audiodevice/HardwareDevice.h"
#include "TavrinCore/platform/audiodevice/NullDevice.h"

namespace tavrin::audiodevice {

// The system's devices: the null device first (always there), then every
// sound-card PCM ALSA knows, then the devices of a running PulseAudio server
// (PipeWire's included: on a desktop it holds the cards, so they cannot be
// opened directly), then those of a running JACK server, then any null
// devices added by hand (tests, or a second silent device). Device-list
// changes are found by a one-second poll that compares the list with the
// one before; a sound server that stops takes its devices with it.
class SystemDeviceLayer final : public DeviceLayer {
 public:
  struct Options {
    bool hardware = true;    // list sound cards and sound servers' devices
    bool pollThread = true;  // watch the list once a second
    bool pacedNull = true;   // the null device keeps its own time
  };

  SystemDeviceLayer(HostClock& clock, Options options);
  ~SystemDeviceLayer() override;
  static SystemDeviceLayer& shared();

  NullDevice& nullDevice() { return *null_; }
  std::shared_ptr<NullDevice> addNullDevice(NullDevice::Config config);
  void removeDevice(uint32_t id);  // the device goes away as if unplugged
  // Compares the device list with the last one and tells the listeners when
  // it changed. The poll thread calls it once a second; tests call it.
  void checkDeviceList();

  std::optional<std::vector<std::shared_ptr<LayerDevice>>> devices() override;
  std::shared_ptr<LayerDevice> find(uint32_t id) override;
  int32_t defaultOutputDevice(uint32_t& id) override;
  int addDeviceListListener(std::function<void()> handler) override;
  void removeDeviceListListener(int listenerID) override;

 private:
  void refreshHardware();
  std::vector<std::string> signature();

  HostClock& clock_;
  Options options_;
  std::shared_ptr<NullDevice> null_;
  std::mutex lock_;
  std::vector<std::shared_ptr<HardwareDevice>> hardware_;
  std::vector<std::shared_ptr<NullDevice>> extra_;
  std::map<std::string, uint32_t> idsByUID_;  // ids stay with their device while the process runs
  uint32_t nextID_ = 100;
  std::mutex listenerLock_;
  std::map<int, std::function<void()>> listeners_;
  int nextListener_ = 1;
  std::vector<std::string> lastSignature_;
  std::thread poller_;
  std::mutex pollLock_;
  std::condition_variable pollWake_;
  bool stopPoll_ = false;
};

}  // namespace tavrin::audiodevice
