#include "TavrinCore/engine/SyncOut.h"

#include <algorithm>

#include <fmt/format.h>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/platform/Thread.h"
#include "TavrinCore/sync/Texts.h"

namespace tavrin {

SyncOut::SyncOut(MIDISyncOutput* midi, const HostClock& clock)
    : midi_(midi),
      clock_(clock),
      batch_(batchCapacity),
      routed_(batchCapacity),
      group_(batchCapacity) {}

SyncOut::~SyncOut() {
  stop();
}

void SyncOut::start(TransportRenderer& renderer) {
  stop();
  renderer_ = &renderer;
  running_.store(true);
  thread_ = startThread(texts::sync::kSenderThread, ThreadPriority::highest, [this] { loop(); });
}

void SyncOut::stop() {
  running_.store(false);
  if (renderer_) renderer_->midiEvents().signal();
  if (thread_.joinable()) thread_.join();
}

void SyncOut::loop() {
  MIDIEventQueue& queue = renderer_->midiEvents();
  while (running_.load()) {
    queue.wait(std::chrono::milliseconds(2));
    if (!running_.load()) break;
    drainOnce(queue);
  }
}

bool SyncOut::drainOnce(MIDIEventQueue& queue) {
  size_t taken = 0;
  while (taken < batchCapacity) {
    auto e = queue.pop();
    if (!e) break;
    batch_[taken++] = *e;
  }
  if (taken == 0) return false;

  uint64_t earliest = 0;
  if (midi_) {
    MIDIEndpointRef actions = 0;
    int32_t actionsID = 0;
    std::array<MIDIEndpointRef, 16> ports{};
    {
      std::lock_guard guard(lock_);
      actions = actionsEndpoint_;
      actionsID = actionsID_;
      ports = portEndpoints_;
    }
    // Sort: markers bound for a named port or the actions destination go
    // aside; everything else stays, in order, as the sync stream.
    size_t stream = 0, routed = 0;
    int64_t missed = 0;
    std::array<bool, 17> used{};  // slots 1 … 15, and 16 for the actions destination
    for (size_t i = 0; i < taken; ++i) {
      const StampedSyncEvent& e = batch_[i];
      if (e.event.kind == SyncEvent::Kind::marker && e.event.port != 0) {
        const uint8_t p = e.event.port;
        if (p < 16 && ports[p] != 0) {
          routed_[routed++] = e;
          used[p] = true;
        } else {
          ++missed;
        }
      } else if (e.event.kind == SyncEvent::Kind::marker && actionsID != 0) {
        if (actions != 0) {
          StampedSyncEvent tagged = e;
          tagged.event.port = 16;
          routed_[routed++] = tagged;
          used[16] = true;
        } else {
          ++missed;
        }
      } else {
        batch_[stream++] = e;
      }
    }
    if (stream > 0) earliest = midi_->send(batch_.data(), stream);
    std::array<int64_t, 16> sentPerSlot{};
    for (uint8_t target = 1; target <= 16; ++target) {
      if (!used[target]) continue;
      size_t n = 0;
      for (size_t i = 0; i < routed; ++i)
        if (routed_[i].event.port == target) group_[n++] = routed_[i];
      const MIDIEndpointRef endpoint = target == 16 ? actions : ports[target];
      const uint64_t first = midi_->send(group_.data(), n, endpoint);
      if (first != 0 && (earliest == 0 || first < earliest)) earliest = first;
      if (target < 16) sentPerSlot[target] += static_cast<int64_t>(n);
    }
    std::lock_guard guard(lock_);
    for (size_t p = 1; p < 16; ++p) portSent_[p] += sentPerSlot[p];
    missedPortEvents_ += missed;
  }

  const int64_t now = clock_.nowNanos();
  std::lock_guard guard(lock_);
  status_.windows += 1;
  if (earliest != 0) {
    const double lead = static_cast<double>(static_cast<int64_t>(earliest) - now) / 1e6;
    status_.leadMs = lead;
    status_.minLeadMs = status_.minLeadMs ? std::min(*status_.minLeadMs, lead) : lead;
  }
  return true;
}

void SyncOut::update(const SyncOutSettings& settings) {
  {
    std::lock_guard guard(lock_);
    if (settings == settings_) return;
    settings_ = settings;
  }
  if (onSettingsChanged) onSettingsChanged(settings);
}

SyncOutSettings SyncOut::currentSettings() const {
  std::lock_guard guard(lock_);
  return settings_;
}

uint8_t SyncOut::slot(std::string_view portName) {
  const std::string name(text::trimmedBlanks(portName));
  const auto find = [&]() -> std::optional<uint8_t> {
    for (size_t i = 0; i < portNames_.size(); ++i)
      if (text::lower(portNames_[i]) == text::lower(name)) return static_cast<uint8_t>(i + 1);
    return std::nullopt;
  };
  {
    std::lock_guard guard(lock_);
    if (auto found = find()) return *found;
    if (portNames_.size() >= static_cast<size_t>(maxPortSlots)) return unresolvedSlot;
  }
  const MIDIEndpointRef endpoint =
      midi_ ? midi_->destinationEndpoint(std::string_view(name)).value_or(0) : 0;
  std::lock_guard guard(lock_);
  if (auto found = find()) return *found;
  if (portNames_.size() >= static_cast<size_t>(maxPortSlots)) return unresolvedSlot;
  portNames_.push_back(name);
  portEndpoints_[portNames_.size()] = endpoint;
  return static_cast<uint8_t>(portNames_.size());
}

std::optional<std::string> SyncOut::selectActionsDestination(int32_t id, const std::string& name) {
  std::optional<MIDIEndpointRef> endpoint;
  std::optional<std::string> found;
  if (id != 0 && midi_) {
    endpoint = midi_->destinationEndpoint(id);
    if (!endpoint) endpoint = midi_->destinationEndpoint(std::string_view(name));
    if (endpoint) found = midi_->system().endpointName(*endpoint);
  }
  std::lock_guard guard(lock_);
  actionsEndpoint_ = id != 0 && endpoint ? *endpoint : 0;
  actionsID_ = id;
  actionsName_ = found ? found : (name.empty() ? std::nullopt : std::optional(name));
  return found;
}

void SyncOut::refreshPorts() {
  std::vector<std::string> names;
  int32_t id = 0;
  std::optional<std::string> actionsName;
  {
    std::lock_guard guard(lock_);
    names = portNames_;
    id = actionsID_;
    actionsName = actionsName_;
  }
  std::vector<MIDIEndpointRef> resolved;
  for (const auto& n : names)
    resolved.push_back(midi_ ? midi_->destinationEndpoint(std::string_view(n)).value_or(0) : 0);
  MIDIEndpointRef actions = 0;
  if (id != 0 && midi_) {
    auto e = midi_->destinationEndpoint(id);
    if (!e && actionsName) e = midi_->destinationEndpoint(std::string_view(*actionsName));
    actions = e.value_or(0);
  }
  std::lock_guard guard(lock_);
  for (size_t i = 0; i < resolved.size() && i < portNames_.size(); ++i)
    portEndpoints_[i + 1] = resolved[i];
  if (actionsID_ == id) actionsEndpoint_ = actions;
}

std::vector<MIDIEndpointRef> SyncOut::actionEndpoints() const {
  std::lock_guard guard(lock_);
  std::vector<MIDIEndpointRef> out;
  if (actionsEndpoint_ != 0) out.push_back(actionsEndpoint_);
  for (size_t p = 1; p <= portNames_.size(); ++p)
    if (portEndpoints_[p] != 0 && std::find(out.begin(), out.end(), portEndpoints_[p]) == out.end())
      out.push_back(portEndpoints_[p]);
  return out;
}

void SyncOut::panicNow(const std::vector<std::vector<uint8_t>>& messages) {
  if (!midi_) return;
  midi_->sendNow(messages);
  std::vector<MIDIEndpointRef> served;
  if (midi_->destination() != 0) served.push_back(midi_->destination());
  for (MIDIEndpointRef e : actionEndpoints()) {
    if (std::find(served.begin(), served.end(), e) != served.end()) continue;
    midi_->sendNow(messages, e);
    served.push_back(e);
  }
}

SyncOut::Status SyncOut::readStatus() const {
  std::lock_guard guard(lock_);
  Status s = status_;
  if (renderer_) {
    const TransportStatus t = renderer_->readStatus();
    s.scheduler = t.syncOut;
    s.tapBufferFrames = t.lastRenderFrames;
    const double rate = nominalSampleRate.load();
    s.lookaheadMs = rate > 0 ? static_cast<double>(s.tapBufferFrames) / rate * 1000 : 0;
    s.clockRatioPpm = t.clockRatioPpm;
    s.lateLocates = t.syncOut.lateLocates - lateLocatesAtReset_;
  }
  s.presentationLatencyMs = presentationLatencySeconds.load() * 1000;
  if (actionsID_ != 0)
    s.actionsDestinationName =
        actionsName_ ? *actionsName_
                     : fmt::format(fmt::runtime(texts::sync::kDestinationByID), actionsID_);
  s.actionsDestinationFound = actionsID_ == 0 || actionsEndpoint_ != 0;
  for (size_t p = 1; p <= portNames_.size(); ++p)
    s.ports.push_back({portNames_[p - 1], portEndpoints_[p] != 0, portSent_[p]});
  s.missedPortEvents = missedPortEvents_;
  if (midi_) {
    s.destinationName = midi_->destinationName();
    s.destinationFound = midi_->destinationFound();
    s.packetsSent = midi_->packetsSent();
    s.failedSends = midi_->failedSends();
  }
  return s;
}

void SyncOut::resetStatistics() {
  std::lock_guard guard(lock_);
  status_.minLeadMs.reset();
  lateLocatesAtReset_ = renderer_ ? renderer_->readStatus().syncOut.lateLocates : 0;
}

}  // namespace tavrin
