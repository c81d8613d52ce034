#include "TavrinCore/platform/audiodevice/SystemDeviceLayer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "TavrinCore/platform/Thread.h"
#include "TavrinCore/platform/audiodevice/AlsaCards.h"
#include "TavrinCore/platform/audiodevice/SoundServers.h"

namespace tavrin::audiodevice {

SystemDeviceLayer::SystemDeviceLayer(HostClock& clock, Options options)
    : clock_(clock), options_(options) {
  NullDevice::Config config;
  config.paced = options_.pacedNull;
  null_ = std::make_shared<NullDevice>(config, clock_);
  refreshHardware();
  lastSignature_ = signature();
  if (options_.pollThread) {
    poller_ = startThread("Tavrin devices", ThreadPriority::normal, [this] {
      std::unique_lock<std::mutex> hold(pollLock_);
      while (!pollWake_.wait_for(hold, std::chrono::seconds(1), [this] { return stopPoll_; })) {
        hold.unlock();
        checkDeviceList();
        hold.lock();
      }
    });
  }
}

SystemDeviceLayer::~SystemDeviceLayer() {
  if (poller_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(pollLock_);
      stopPoll_ = true;
    }
    pollWake_.notify_all();
    poller_.join();
  }
}

SystemDeviceLayer& SystemDeviceLayer::shared() {
  static SystemDeviceLayer layer(SystemHostClock::shared(), Options{});
  return layer;
}

std::shared_ptr<NullDevice> SystemDeviceLayer::addNullDevice(NullDevice::Config config) {
  auto device = std::make_shared<NullDevice>(std::move(config), clock_);
  std::lock_guard<std::mutex> hold(lock_);
  extra_.push_back(device);
  return device;
}

void SystemDeviceLayer::removeDevice(uint32_t id) {
  std::shared_ptr<NullDevice> gone;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it =
        std::find_if(extra_.begin(), extra_.end(), [id](const auto& d) { return d->id() == id; });
    if (it == extra_.end()) return;
    gone = *it;
    extra_.erase(it);
  }
  gone->unplug();
}

void SystemDeviceLayer::refreshHardware() {
  if (!options_.hardware) return;
  std::vector<RtPort> ports;
  for (const AlsaPCM& pcm : listAlsaPCMs()) ports.push_back(pcm.port());
  for (Backend server : {Backend::pulse, Backend::jack})
    for (RtPort& port : listServerPorts(server)) ports.push_back(std::move(port));
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::shared_ptr<HardwareDevice>> next;
  for (const RtPort& port : ports) {
    // A device whose stream failed (its server stopped) is replaced by a
    // fresh one when it comes back; it keeps its id.
    auto existing = std::find_if(hardware_.begin(), hardware_.end(), [&](const auto& d) {
      return !d->gone() && *d->uid() == port.uid;
    });
    if (existing != hardware_.end()) {
      (*existing)->update(port);
      next.push_back(*existing);
      continue;
    }
    auto id = idsByUID_.find(port.uid);
    if (id == idsByUID_.end()) id = idsByUID_.emplace(port.uid, nextID_++).first;
    next.push_back(std::make_shared<HardwareDevice>(id->second, port, clock_));
  }
  for (const auto& old : hardware_)
    if (std::find(next.begin(), next.end(), old) == next.end()) old->disconnect();
  hardware_ = std::move(next);
}

std::vector<std::string> SystemDeviceLayer::signature() {
  std::vector<std::string> list;
  std::lock_guard<std::mutex> hold(lock_);
  // A device that failed, or was replaced by a fresh one, counts as a change.
  for (const auto& d : hardware_)
    list.push_back(*d->uid() + (d->gone() ? " gone " : " ") +
                   std::to_string(reinterpret_cast<uintptr_t>(d.get())));
  for (const auto& d : extra_) list.push_back(*d->uid());
  return list;
}

void SystemDeviceLayer::checkDeviceList() {
  refreshHardware();
  std::vector<std::string> now = signature();
  if (now == lastSignature_) return;
  lastSignature_ = std::move(now);
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard<std::mutex> hold(listenerLock_);
    for (const auto& [id, handler] : listeners_) handlers.push_back(handler);
  }
  for (const auto& handler : handlers) handler();
}

std::optional<std::vector<std::shared_ptr<LayerDevice>>> SystemDeviceLayer::devices() {
  std::vector<std::shared_ptr<LayerDevice>> list{null_};
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& d : hardware_) list.push_back(d);
  for (const auto& d : extra_) list.push_back(d);
  return list;
}

std::shared_ptr<LayerDevice> SystemDeviceLayer::find(uint32_t id) {
  auto list = devices();
  for (const auto& d : *list)
    if (d->id() == id) return d;
  return nullptr;
}

int32_t SystemDeviceLayer::defaultOutputDevice(uint32_t& id) {
  // The first sound card that can play, else the sound server's default
  // output, else any device of a server that can play; the null device when
  // there is none.
  std::lock_guard<std::mutex> hold(lock_);
  std::shared_ptr<HardwareDevice> best;
  int bestRank = 3;
  for (const auto& d : hardware_) {
    if (d->gone()) continue;
    const RtPort port = d->port();
    if (port.outputChannels == 0) continue;
    const int rank = port.backend == Backend::alsa ? 0 : port.isDefaultOutput ? 1 : 2;
    if (rank < bestRank) best = d, bestRank = rank;
  }
  if (best) {
    id = best->id();
    return kOK;
  }
  id = null_->id();
  return kOK;
}

int SystemDeviceLayer::addDeviceListListener(std::function<void()> handler) {
  if (!handler) return -EINVAL;
  std::lock_guard<std::mutex> hold(listenerLock_);
  listeners_.emplace(nextListener_, std::move(handler));
  return nextListener_++;
}

void SystemDeviceLayer::removeDeviceListListener(int listenerID) {
  std::lock_guard<std::mutex> hold(listenerLock_);
  listeners_.erase(listenerID);
}

}  // namespace tavrin::audiodevice
