#include "TavrinCore/platform/midi/LoopbackMIDI.h"

#include <algorithm>

#include "TavrinCore/platform/Thread.h"
#include "TavrinCore/platform/midi/Texts.h"

namespace tavrin {

namespace {

MIDIEndpointRef makeRef(int client, int port) {
  return 0x10000u | (static_cast<uint32_t>(client & 0xFF) << 8) |
         static_cast<uint32_t>(port & 0xFF);
}

class LoopbackClient final : public MIDIClient {
 public:
  LoopbackClient(LoopbackMIDISystem& system, int number) : system_(system), number_(number) {}
  ~LoopbackClient() override { system_.removeClient(number_); }

  MIDIEndpointRef createVirtualSource(const std::string& name) override {
    return system_.addPort(number_, name, LoopbackMIDISystem::kSource, nullptr);
  }
  MIDIEndpointRef createVirtualDestination(const std::string& name, Receiver receiver) override {
    return system_.addPort(number_, name, LoopbackMIDISystem::kDestination, std::move(receiver));
  }
  MIDIPortRef createOutputPort(const std::string& name) override {
    return system_.addPort(number_, name, LoopbackMIDISystem::kOutput, nullptr);
  }
  MIDIPortRef createInputPort(const std::string& name, Receiver receiver) override {
    return system_.addPort(number_, name, LoopbackMIDISystem::kInput, std::move(receiver));
  }
  bool connectSource(MIDIPortRef input, MIDIEndpointRef source) override {
    return ownPort(input) && system_.connect(input, source);
  }
  void disconnectSource(MIDIPortRef input, MIDIEndpointRef source) override {
    if (ownPort(input)) system_.disconnect(input, source);
  }
  bool send(MIDIPortRef output, MIDIEndpointRef destination,
            std::span<const MIDIPacket> packets) noexcept override {
    if (!ownPort(output) || destination == 0) return false;
    return system_.enqueue(output, destination, packets);
  }
  bool sendFromSource(MIDIEndpointRef source,
                      std::span<const MIDIPacket> packets) noexcept override {
    if (!ownPort(source)) return false;
    return system_.enqueue(source, 0, packets);
  }

 private:
  bool ownPort(MIDIEndpointRef ref) const noexcept {
    return ref != 0 && static_cast<int>((ref >> 8) & 0xFF) == number_;
  }

  LoopbackMIDISystem& system_;
  const int number_;
};

}  // namespace

LoopbackMIDISystem::LoopbackMIDISystem(const HostClock& clock)
    : clock_(clock), cells_(std::make_unique<Cell[]>(kQueueCapacity)) {
  for (size_t i = 0; i < kQueueCapacity; ++i)
    cells_[i].sequence.store(i, std::memory_order_relaxed);
}

LoopbackMIDISystem::~LoopbackMIDISystem() {
  if (running_.exchange(false)) {
    wake_.signal();
    thread_.join();
  }
}

std::unique_ptr<MIDIClient> LoopbackMIDISystem::createClient(const std::string& name,
                                                             SetupChanged onSetupChanged) {
  int number = 0;
  {
    std::lock_guard lock(mutex_);
    number = nextOwnClient_++;
    clients_[number] = Client{name, true, std::move(onSetupChanged), 0};
  }
  return std::make_unique<LoopbackClient>(*this, number);
}

int32_t LoopbackMIDISystem::idOf(MIDIEndpointRef ref) const {
  const auto p = ports_.find(ref);
  if (p == ports_.end()) return 0;
  const auto c = clients_.find(p->second.client);
  return stableID(c == clients_.end() ? std::string() : c->second.name, p->second.name);
}

std::vector<MIDIEndpointInfo> LoopbackMIDISystem::endpoints() const {
  std::lock_guard lock(mutex_);
  std::vector<MIDIEndpointInfo> result;
  for (const auto& [ref, port] : ports_) {
    if ((port.kind & (kSource | kDestination)) == 0) continue;  // our input and output ports
    const auto& client = clients_.at(port.client);
    result.push_back(MIDIEndpointInfo{ref, idOf(ref), port.name, client.name, port.client,
                                      (port.kind & kSource) != 0, (port.kind & kDestination) != 0,
                                      client.own});
  }
  return result;
}

MIDIEndpointRef LoopbackMIDISystem::addPort(int client, const std::string& name, int kind,
                                            MIDIClient::Receiver receiver) {
  MIDIEndpointRef ref = 0;
  {
    std::lock_guard lock(mutex_);
    auto& c = clients_.at(client);
    ref = makeRef(client, c.nextPort++);
    Port port;
    port.client = client;
    port.number = static_cast<int>(ref & 0xFF);
    port.name = name;
    port.kind = kind;
    port.receiver = std::move(receiver);
    ports_[ref] = std::move(port);
  }
  if (kind & (kSource | kDestination)) notifySetupChanged(client);
  return ref;
}

bool LoopbackMIDISystem::connect(MIDIEndpointRef input, MIDIEndpointRef source) {
  std::lock_guard lock(mutex_);
  const auto s = ports_.find(source);
  const auto i = ports_.find(input);
  if (s == ports_.end() || i == ports_.end() || (s->second.kind & kSource) == 0 ||
      (i->second.kind & kInput) == 0 || s->second.refusing)
    return false;
  i->second.connected.insert(source);
  return true;
}

void LoopbackMIDISystem::disconnect(MIDIEndpointRef input, MIDIEndpointRef source) {
  std::lock_guard lock(mutex_);
  const auto i = ports_.find(input);
  if (i != ports_.end()) i->second.connected.erase(source);
}

void LoopbackMIDISystem::removeClient(int client) {
  // Waits for a delivery in progress, so no receiver of the client runs after.
  std::lock_guard delivery(deliveryMutex_);
  bool hadEndpoints = false;
  {
    std::lock_guard lock(mutex_);
    for (auto it = ports_.begin(); it != ports_.end();) {
      if (it->second.client == client) {
        hadEndpoints = hadEndpoints || (it->second.kind & (kSource | kDestination)) != 0;
        const MIDIEndpointRef gone = it->first;
        it = ports_.erase(it);
        for (auto& [ref, port] : ports_) port.connected.erase(gone);
      } else {
        ++it;
      }
    }
    clients_.erase(client);
  }
  if (hadEndpoints) notifySetupChanged(client);
}

void LoopbackMIDISystem::notifySetupChanged(int except) {
  std::lock_guard delivery(deliveryMutex_);
  std::vector<SetupChanged> calls;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [number, client] : clients_)
      if (number != except && client.own && client.onSetupChanged)
        calls.push_back(client.onSetupChanged);
  }
  for (const auto& call : calls) call();
}

int LoopbackMIDISystem::addDevice(const std::string& name, const std::vector<std::string>& sources,
                                  const std::vector<std::string>& destinations) {
  int number = 0;
  {
    std::lock_guard lock(mutex_);
    number = nextDevice_++;
    auto& client = clients_[number];
    client = Client{name, false, nullptr, 0};
    std::vector<std::pair<std::string, int>> wanted;
    for (const auto& s : sources) wanted.emplace_back(s, kSource);
    for (const auto& d : destinations) {
      auto same =
          std::find_if(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == d; });
      if (same != wanted.end()) {
        same->second |= kDestination;
      } else {
        wanted.emplace_back(d, kDestination);
      }
    }
    for (const auto& [portName, kind] : wanted) {
      const MIDIEndpointRef ref = makeRef(number, client.nextPort++);
      Port port;
      port.client = number;
      port.number = static_cast<int>(ref & 0xFF);
      port.name = portName;
      port.kind = kind;
      ports_[ref] = std::move(port);
    }
  }
  notifySetupChanged(number);
  return number;
}

void LoopbackMIDISystem::removeDevice(int device) {
  removeClient(device);
}

void LoopbackMIDISystem::announceSetupChange() {
  notifySetupChanged(-1);
}

MIDIEndpointRef LoopbackMIDISystem::endpointNamed(const std::string& deviceName,
                                                  const std::string& portName) const {
  std::lock_guard lock(mutex_);
  for (const auto& [ref, port] : ports_)
    if (port.name == portName && clients_.at(port.client).name == deviceName) return ref;
  return 0;
}

void LoopbackMIDISystem::setRefusing(MIDIEndpointRef source, bool refusing) {
  std::lock_guard lock(mutex_);
  const auto s = ports_.find(source);
  if (s != ports_.end()) s->second.refusing = refusing;
}

void LoopbackMIDISystem::play(MIDIEndpointRef source, const std::vector<uint8_t>& bytes,
                              int64_t hostNs) {
  std::vector<MIDIPacket> packets;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t length = 0;
    if (bytes[at] == 0xF0) {
      const auto end =
          std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), 0xF7);
      length = static_cast<size_t>(end - bytes.begin()) - at + (end == bytes.end() ? 0 : 1);
    } else {
      length = static_cast<size_t>(std::max(1, midiWords::messageLength(bytes[at])));
    }
    length = std::min(length, bytes.size() - at);
    MIDIPacket out[64];
    const size_t n = midiWords::packetsFromMessage({bytes.data() + at, length}, hostNs, out);
    packets.insert(packets.end(), out, out + n);
    at += length;
  }
  deliverToInputs(source, packets);
}

void LoopbackMIDISystem::playPackets(MIDIEndpointRef source,
                                     const std::vector<MIDIPacket>& packets) {
  deliverToInputs(source, packets);
}

void LoopbackMIDISystem::deliverToInputs(MIDIEndpointRef source,
                                         std::span<const MIDIPacket> packets) {
  std::lock_guard delivery(deliveryMutex_);
  std::vector<Target> targets;
  int32_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = idOf(source);
    for (const auto& [ref, port] : ports_)
      if ((port.kind & kInput) && port.connected.count(source) && port.receiver)
        targets.push_back({ref, port.receiver});
  }
  for (const auto& t : targets) t.receiver(MIDIEventList{t.port, source, id, packets});
}

bool LoopbackMIDISystem::enqueue(MIDIEndpointRef from, MIDIEndpointRef to,
                                 std::span<const MIDIPacket> packets) noexcept {
  // Bounded multi-producer queue: each cell's sequence says whose turn it is,
  // so producers claim cells with one compare-exchange and never wait.
  bool all = true;
  for (const auto& packet : packets) {
    size_t pos = enqueuePos_.load(std::memory_order_relaxed);
    Cell* cell = nullptr;
    for (;;) {
      cell = &cells_[pos % kQueueCapacity];
      const size_t seq = cell->sequence.load(std::memory_order_acquire);
      const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
      if (diff == 0) {
        if (enqueuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
      } else if (diff < 0) {
        cell = nullptr;  // full
        break;
      } else {
        pos = enqueuePos_.load(std::memory_order_relaxed);
      }
    }
    if (cell == nullptr) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      all = false;
      continue;
    }
    cell->value = Queued{from, to, packet};
    cell->sequence.store(pos + 1, std::memory_order_release);
  }
  return all;
}

bool LoopbackMIDISystem::popQueued(Queued& out) noexcept {
  size_t pos = dequeuePos_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = cells_[pos % kQueueCapacity];
    const size_t seq = cell.sequence.load(std::memory_order_acquire);
    const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
    if (diff == 0) {
      if (dequeuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        out = cell.value;
        cell.sequence.store(pos + kQueueCapacity, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      return false;  // empty
    } else {
      pos = dequeuePos_.load(std::memory_order_relaxed);
    }
  }
}

size_t LoopbackMIDISystem::deliverDue() {
  std::lock_guard delivery(deliveryMutex_);
  const int64_t now = clock_.nowNanos();
  Queued q;
  while (popQueued(q)) {
    // "At once" means when it was handed over, which is no later than now.
    if (q.packet.hostNs == 0) q.packet.hostNs = now;
    pending_.push_back(q);
  }
  // Due packets go out in time order; equal times keep their sending order.
  std::stable_sort(pending_.begin(), pending_.end(), [](const Queued& a, const Queued& b) {
    return a.packet.hostNs < b.packet.hostNs;
  });
  const auto firstLater = std::find_if(pending_.begin(), pending_.end(),
                                       [&](const Queued& p) { return p.packet.hostNs > now; });
  std::vector<Queued> due(pending_.begin(), firstLater);
  pending_.erase(pending_.begin(), firstLater);

  size_t messages = 0;
  for (const auto& d : due) {
    auto& assembler = assemblers_[{d.from, d.to}];
    const auto bytes = assembler.feed(d.packet);
    std::vector<Target> targets;
    MIDIEndpointRef source = 0;
    int32_t id = 0;
    {
      std::lock_guard lock(mutex_);
      const auto from = ports_.find(d.from);
      if (from == ports_.end()) continue;  // its client closed meanwhile
      if (d.to == 0) {
        // A virtual source: every input port connected to it hears it.
        source = d.from;
        id = idOf(d.from);
        for (const auto& [ref, port] : ports_)
          if ((port.kind & kInput) && port.connected.count(d.from) && port.receiver)
            targets.push_back({ref, port.receiver});
      } else {
        const auto to = ports_.find(d.to);
        if (to == ports_.end() || (to->second.kind & kDestination) == 0) continue;
        if (to->second.receiver) targets.push_back({d.to, to->second.receiver});
        source = d.from;
        id = idOf(d.from);
      }
      if (!bytes.empty()) {
        deliveries_.push_back(Delivery{d.to == 0 ? d.from : d.to, d.packet.hostNs,
                                       std::vector<uint8_t>(bytes.begin(), bytes.end())});
        ++messages;
      }
    }
    for (const auto& t : targets) t.receiver(MIDIEventList{t.port, source, id, {&d.packet, 1}});
  }
  return messages;
}

std::vector<LoopbackMIDISystem::Delivery> LoopbackMIDISystem::deliveries() const {
  std::lock_guard lock(mutex_);
  return deliveries_;
}

void LoopbackMIDISystem::clearDeliveries() {
  std::lock_guard lock(mutex_);
  deliveries_.clear();
}

void LoopbackMIDISystem::startDelivering() {
  if (running_.exchange(true)) return;
  thread_ = startThread(texts::midiSystem::kLoopbackThread, ThreadPriority::high, [this] {
    while (running_.load()) {
      wake_.wait(std::chrono::milliseconds(1));
      deliverDue();
      // Nobody reads the record of the process's own loopback.
      clearDeliveries();
    }
  });
}

}  // namespace tavrin
