#include "TavrinCore/sync/MIDISyncOutput.h"

#include <algorithm>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/platform/midi/MIDIWords.h"
#include "TavrinCore/sync/Texts.h"

namespace tavrin {

namespace T = texts::sync;

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return text::lower(a) == text::lower(b);
}

}  // namespace

MIDISyncOutput::MIDISyncOutput(MIDISystem& system, const std::string& sourceName)
    : system_(system) {
  client_ = system.createClient(T::kSyncClientName, nullptr);
  virtualSource_ = client_->createVirtualSource(sourceName);
  outPort_ = client_->createOutputPort(T::kSyncOutPortName);
}

std::vector<MIDISyncOutput::Destination> MIDISyncOutput::destinations() const {
  std::vector<Destination> out;
  for (const auto& e : system_.destinations())
    if (e.ref != 0) out.push_back({e.uniqueID, system_.endpointName(e.ref)});
  return out;
}

std::optional<MIDIEndpointRef> MIDISyncOutput::destinationEndpoint(int32_t id) const {
  const auto e = system_.endpointWithID(id);
  if (!e || !e->isDestination || e->ref == 0) return std::nullopt;
  return e->ref;
}

std::optional<MIDIEndpointRef> MIDISyncOutput::destinationEndpoint(std::string_view name) const {
  const std::string_view wanted = text::trimmedBlanks(name);
  if (wanted.empty()) return std::nullopt;
  const auto all = destinations();
  auto found =
      std::find_if(all.begin(), all.end(), [&](const Destination& d) { return d.name == wanted; });
  if (found == all.end())
    found = std::find_if(all.begin(), all.end(),
                         [&](const Destination& d) { return equalIgnoringCase(d.name, wanted); });
  if (found == all.end()) return std::nullopt;
  return destinationEndpoint(found->id);
}

void MIDISyncOutput::selectDestination(std::optional<int32_t> id) {
  const auto ref = id ? destinationEndpoint(*id) : std::nullopt;
  destination_.store(ref ? *ref : 0);
  std::lock_guard lock(nameLock_);
  destinationName_ = ref ? std::optional(system_.endpointName(*ref)) : std::nullopt;
}

std::optional<std::string> MIDISyncOutput::destinationName() const {
  std::lock_guard lock(nameLock_);
  return destinationName_;
}

bool MIDISyncOutput::destinationFound() const {
  const MIDIEndpointRef ref = destination_.load();
  return ref == 0 || system_.endpoint(ref).has_value();
}

size_t MIDISyncOutput::build(const StampedSyncEvent* events, size_t count,
                             uint64_t& earliest) noexcept {
  size_t used = 0;
  earliest = 0;
  for (size_t i = 0; i < count; ++i) {
    const SyncEvent& e = events[i].event;
    const auto n = static_cast<size_t>(std::clamp<int32_t>(e.count, 0, 10));
    if (n == 0) continue;
    const auto hostNs = static_cast<int64_t>(events[i].hostTime);
    const size_t made = midiWords::packetsFromMessage(
        {e.bytes.data(), n}, hostNs, {packets_.data() + used, packets_.size() - used});
    if (made == 0) continue;
    for (size_t k = used; k < used + made; ++k)
      if (midiWords::messageType(packets_[k].words[0]) == 2)
        sentLog_.note(packets_[k].words[0], hostNs != 0 ? hostNs : system_.clock().nowNanos());
    used += made;
    if (events[i].hostTime != 0 && (earliest == 0 || events[i].hostTime < earliest))
      earliest = events[i].hostTime;
  }
  return used;
}

void MIDISyncOutput::count(bool delivered) noexcept {
  if (!delivered) failedSends_.fetch_add(1, std::memory_order_relaxed);
}

uint64_t MIDISyncOutput::send(const StampedSyncEvent* events, size_t count) noexcept {
  if (count < 1) return 0;
  uint64_t earliest = 0;
  const size_t n = build(events, std::min(count, size_t{1024}), earliest);
  if (n == 0) return earliest;
  const std::span<const MIDIPacket> list{packets_.data(), n};
  if (sendsToVirtualSource.load()) this->count(client_->sendFromSource(virtualSource_, list));
  if (const MIDIEndpointRef d = destination_.load(); d != 0)
    this->count(client_->send(outPort_, d, list));
  packetsSent_.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
  return earliest;
}

uint64_t MIDISyncOutput::send(const StampedSyncEvent* events, size_t count,
                              MIDIEndpointRef endpoint) noexcept {
  if (count < 1 || endpoint == 0) return 0;
  uint64_t earliest = 0;
  const size_t n = build(events, std::min(count, size_t{1024}), earliest);
  if (n == 0) return earliest;
  this->count(client_->send(outPort_, endpoint, {packets_.data(), n}));
  packetsSent_.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
  return earliest;
}

void MIDISyncOutput::sendNow(const std::vector<std::vector<uint8_t>>& messages,
                             MIDIEndpointRef only) {
  if (messages.empty()) return;
  std::vector<MIDIPacket> list;
  list.reserve(messages.size());
  const int64_t now = system_.clock().nowNanos();
  for (const auto& m : messages) {
    if (m.empty()) continue;
    const uint32_t word = midiWords::word(m[0], m.size() > 1 ? m[1] : 0, m.size() > 2 ? m[2] : 0,
                                          static_cast<int>(std::min<size_t>(m.size(), 3)));
    sentLog_.note(word, now);
    MIDIPacket packet;
    packet.words[0] = word;
    list.push_back(packet);
  }
  if (list.empty()) return;
  if (only != 0) {
    count(client_->send(outPort_, only, list));
    return;
  }
  if (sendsToVirtualSource.load()) count(client_->sendFromSource(virtualSource_, list));
  if (const MIDIEndpointRef d = destination_.load(); d != 0)
    count(client_->send(outPort_, d, list));
}

const std::vector<std::vector<uint8_t>>& midiPanicMessages() {
  static const std::vector<std::vector<uint8_t>> messages = [] {
    std::vector<std::vector<uint8_t>> out;
    for (uint8_t channel = 0; channel < 16; ++channel)
      for (uint8_t control : {64, 120, 123})
        out.push_back({static_cast<uint8_t>(0xB0 + channel), control, 0});
    return out;
  }();
  return messages;
}

}  // namespace tavrin
