#include "TavrinCore/sync/MIDISyncInput.h"

#include "TavrinCore/sync/Texts.h"

namespace tavrin {

MIDISyncInput::MIDISyncInput(MIDISystem& system) : system_(system) {
  client_ = system.createClient(texts::sync::kSyncInClientName, nullptr);
  port_ = client_->createInputPort(texts::sync::kSyncInPortName,
                                   [this](const MIDIEventList& list) { receive(list); });
}

MIDISyncInput::~MIDISyncInput() {
  if (connected_ != 0) client_->disconnectSource(port_, connected_);
  // Closing the client ends the port; no receiver runs afterwards.
  client_.reset();
}

std::vector<MIDISyncInput::Source> MIDISyncInput::sources() const {
  std::vector<Source> out;
  for (const auto& e : system_.sources())
    if (e.ref != 0) out.push_back({e.uniqueID, system_.endpointName(e.ref)});
  return out;
}

bool MIDISyncInput::connect(std::optional<int32_t> sourceID) {
  if (connected_ != 0) {
    client_->disconnectSource(port_, connected_);
    connected_ = 0;
    std::lock_guard lock(nameLock_);
    sourceName_.reset();
  }
  if (!sourceID) return false;
  const auto e = system_.endpointWithID(*sourceID);
  if (!e || !e->isSource || e->ref == 0) return false;
  if (MIDISystem::stableID(e->deviceName, e->name) != *sourceID) return false;
  if (!client_->connectSource(port_, e->ref)) return false;
  connected_ = e->ref;
  std::lock_guard lock(nameLock_);
  sourceName_ = system_.endpointName(e->ref);
  return true;
}

std::optional<std::string> MIDISyncInput::sourceName() const {
  std::lock_guard lock(nameLock_);
  return sourceName_;
}

MIDISyncInput::ReaderStatus MIDISyncInput::readerStatus() const {
  return {sequences_.load(), errors_.load(), jumps_.load()};
}

void MIDISyncInput::queue(const std::optional<MTCObservation>& observation) noexcept {
  if (observation && !observations.push(*observation)) dropped_.fetch_add(1);
}

void MIDISyncInput::store(uint32_t byte) noexcept {
  // A full frame is ten bytes; anything longer is cut and then no full frame.
  if (sysexCount_ < 15)
    sysex_[static_cast<size_t>(sysexCount_++)] = static_cast<uint8_t>(byte % 128);
}

void MIDISyncInput::finishSysex(uint64_t hostTime) noexcept {
  sysex_[static_cast<size_t>(sysexCount_)] = 0xF7;
  queue(reader_.fullFrame({sysex_.data(), static_cast<size_t>(sysexCount_ + 1)}, hostTime));
  sysexCount_ = 0;
}

// Receive thread: no lock, no allocation.
void MIDISyncInput::receive(const MIDIEventList& list) noexcept {
  const auto arrival = static_cast<uint64_t>(system_.clock().nowNanos());
  for (const MIDIPacket& packet : list.packets) {
    const uint64_t hostTime = packet.hostNs != 0 ? static_cast<uint64_t>(packet.hostNs) : arrival;
    const size_t words = std::min<size_t>(packet.wordCount, packet.words.size());
    for (size_t k = 0; k < words; ++k) {
      const uint32_t w = packet.words[k];
      messages_.fetch_add(1);
      if (pendingSysexBytes_ > 0) {
        const uint32_t bytes[4] = {w >> 24, w >> 16, w >> 8, w};
        for (int i = 0; i < pendingSysexBytes_ && i < 4; ++i) store(bytes[i]);
        pendingSysexBytes_ = 0;
        if (pendingSysexEnds_) finishSysex(hostTime);
        continue;
      }
      const uint32_t type = w >> 28;
      if (type == 1) {
        if (((w >> 16) & 0xFF) == 0xF1)
          queue(reader_.quarterFrame(static_cast<uint8_t>((w >> 8) % 128), hostTime));
      } else if (type == 3) {
        const uint32_t status = (w >> 20) % 16;
        const uint32_t count = (w >> 16) % 16;
        if (status == 0 || status == 1) {
          sysexCount_ = 0;
          sysex_[0] = 0xF0;
          sysexCount_ = 1;
        }
        if (count >= 1) store(w >> 8);
        if (count >= 2) store(w);
        pendingSysexBytes_ = count > 2 ? static_cast<int>(count) - 2 : 0;
        pendingSysexEnds_ = status == 0 || status == 3;
        if (pendingSysexBytes_ == 0 && pendingSysexEnds_) finishSysex(hostTime);
      }
    }
  }
  sequences_.store(reader_.sequences);
  errors_.store(reader_.errors);
  jumps_.store(reader_.jumps);
}

}  // namespace tavrin
