#include "TavrinCore/platform/midi/AlsaMIDI.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "TavrinCore/platform/Thread.h"
#include "TavrinCore/platform/midi/MIDIWords.h"
#include "TavrinCore/platform/midi/Texts.h"

namespace tavrin {

namespace {

namespace t = texts::midiSystem;

MIDIEndpointRef makeRef(int client, int port) {
  return 0x10000u | (static_cast<uint32_t>(client & 0xFF) << 8) |
         static_cast<uint32_t>(port & 0xFF);
}
int clientOf(MIDIEndpointRef ref) {
  return static_cast<int>((ref >> 8) & 0xFF);
}
int portOf(MIDIEndpointRef ref) {
  return static_cast<int>(ref & 0xFF);
}

constexpr unsigned kSourceCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned kDestinationCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned kPortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

// One MIDI 1.0 message as a sequencer event (without addresses or timing).
// False for what the sequencer has no event for.
bool eventFromBytes(std::span<const uint8_t> b, snd_seq_event_t& ev) {
  if (b.empty()) return false;
  const uint8_t status = b[0];
  const auto channel = static_cast<unsigned char>(status & 0x0F);
  const uint8_t d1 = b.size() > 1 ? b[1] : 0;
  const uint8_t d2 = b.size() > 2 ? b[2] : 0;
  if (status < 0xF0) {
    switch (status & 0xF0) {
      case 0x80:
        snd_seq_ev_set_noteoff(&ev, channel, d1, d2);
        return true;
      case 0x90:
        snd_seq_ev_set_noteon(&ev, channel, d1, d2);
        return true;
      case 0xA0:
        snd_seq_ev_set_keypress(&ev, channel, d1, d2);
        return true;
      case 0xB0:
        snd_seq_ev_set_controller(&ev, channel, d1, d2);
        return true;
      case 0xC0:
        snd_seq_ev_set_pgmchange(&ev, channel, d1);
        return true;
      case 0xD0:
        snd_seq_ev_set_chanpress(&ev, channel, d1);
        return true;
      case 0xE0:
        snd_seq_ev_set_pitchbend(&ev, channel, ((d2 << 7) | d1) - 8192);
        return true;
      default:
        return false;
    }
  }
  snd_seq_ev_set_fixed(&ev);
  switch (status) {
    case 0xF0:
      snd_seq_ev_set_sysex(&ev, static_cast<unsigned>(b.size()), const_cast<uint8_t*>(b.data()));
      return true;
    case 0xF1:
      ev.type = SND_SEQ_EVENT_QFRAME;
      ev.data.control.value = d1;
      return true;
    case 0xF2:
      ev.type = SND_SEQ_EVENT_SONGPOS;
      ev.data.control.value = d1 | (d2 << 7);
      return true;
    case 0xF3:
      ev.type = SND_SEQ_EVENT_SONGSEL;
      ev.data.control.value = d1;
      return true;
    case 0xF6:
      ev.type = SND_SEQ_EVENT_TUNE_REQUEST;
      return true;
    case 0xF8:
      ev.type = SND_SEQ_EVENT_CLOCK;
      return true;
    case 0xFA:
      ev.type = SND_SEQ_EVENT_START;
      return true;
    case 0xFB:
      ev.type = SND_SEQ_EVENT_CONTINUE;
      return true;
    case 0xFC:
      ev.type = SND_SEQ_EVENT_STOP;
      return true;
    case 0xFE:
      ev.type = SND_SEQ_EVENT_SENSING;
      return true;
    case 0xFF:
      ev.type = SND_SEQ_EVENT_RESET;
      return true;
    default:
      return false;
  }
}

// The bytes of a received event (not system exclusive); 0 when it is no MIDI
// 1.0 message.
size_t bytesFromEvent(const snd_seq_event_t& ev, uint8_t* out) {
  const auto ch = static_cast<uint8_t>(ev.data.note.channel & 0x0F);
  const auto cch = static_cast<uint8_t>(ev.data.control.channel & 0x0F);
  const auto param = static_cast<uint8_t>(ev.data.control.param & 0x7F);
  const auto value = static_cast<uint8_t>(ev.data.control.value & 0x7F);
  switch (ev.type) {
    case SND_SEQ_EVENT_NOTEOFF:
    case SND_SEQ_EVENT_NOTEON:
    case SND_SEQ_EVENT_KEYPRESS:
      out[0] = static_cast<uint8_t>((ev.type == SND_SEQ_EVENT_NOTEOFF  ? 0x80
                                     : ev.type == SND_SEQ_EVENT_NOTEON ? 0x90
                                                                       : 0xA0) |
                                    ch);
      out[1] = ev.data.note.note & 0x7F;
      out[2] = ev.data.note.velocity & 0x7F;
      return 3;
    case SND_SEQ_EVENT_CONTROLLER:
      out[0] = 0xB0 | cch;
      out[1] = param;
      out[2] = value;
      return 3;
    case SND_SEQ_EVENT_PGMCHANGE:
      out[0] = 0xC0 | cch;
      out[1] = value;
      return 2;
    case SND_SEQ_EVENT_CHANPRESS:
      out[0] = 0xD0 | cch;
      out[1] = value;
      return 2;
    case SND_SEQ_EVENT_PITCHBEND: {
      const int v = std::clamp(ev.data.control.value + 8192, 0, 16383);
      out[0] = 0xE0 | cch;
      out[1] = static_cast<uint8_t>(v & 0x7F);
      out[2] = static_cast<uint8_t>(v >> 7);
      return 3;
    }
    case SND_SEQ_EVENT_QFRAME:
      out[0] = 0xF1;
      out[1] = value;
      return 2;
    case SND_SEQ_EVENT_SONGPOS: {
      const int v = std::clamp(ev.data.control.value, 0, 16383);
      out[0] = 0xF2;
      out[1] = static_cast<uint8_t>(v & 0x7F);
      out[2] = static_cast<uint8_t>(v >> 7);
      return 3;
    }
    case SND_SEQ_EVENT_SONGSEL:
      out[0] = 0xF3;
      out[1] = value;
      return 2;
    case SND_SEQ_EVENT_TUNE_REQUEST:
      out[0] = 0xF6;
      return 1;
    case SND_SEQ_EVENT_CLOCK:
      out[0] = 0xF8;
      return 1;
    case SND_SEQ_EVENT_START:
      out[0] = 0xFA;
      return 1;
    case SND_SEQ_EVENT_CONTINUE:
      out[0] = 0xFB;
      return 1;
    case SND_SEQ_EVENT_STOP:
      out[0] = 0xFC;
      return 1;
    case SND_SEQ_EVENT_SENSING:
      out[0] = 0xFE;
      return 1;
    case SND_SEQ_EVENT_RESET:
      out[0] = 0xFF;
      return 1;
    default:
      return 0;
  }
}

class AlsaMIDISystem;

class AlsaClient final : public MIDIClient {
 public:
  AlsaClient(AlsaMIDISystem& system, const std::string& name,
             MIDISystem::SetupChanged onSetupChanged);
  ~AlsaClient() override;

  MIDIEndpointRef createVirtualSource(const std::string& name) override {
    return addPort(name, kSourceCaps, kSource, nullptr, t::kSourceCreate);
  }
  MIDIEndpointRef createVirtualDestination(const std::string& name, Receiver receiver) override {
    return addPort(name, kDestinationCaps, kDestination, std::move(receiver),
                   t::kDestinationCreate);
  }
  MIDIPortRef createOutputPort(const std::string& name) override {
    // Sends leave from it directly; nobody subscribes to it.
    return addPort(name, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT, kOutput, nullptr,
                   t::kOutputPortCreate);
  }
  MIDIPortRef createInputPort(const std::string& name, Receiver receiver) override {
    // Writable for the connections it makes itself; others cannot subscribe.
    return addPort(name, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT, kInput,
                   std::move(receiver), t::kInputPortCreate);
  }
  bool connectSource(MIDIPortRef input, MIDIEndpointRef source) override;
  void disconnectSource(MIDIPortRef input, MIDIEndpointRef source) override;
  bool send(MIDIPortRef output, MIDIEndpointRef destination,
            std::span<const MIDIPacket> packets) noexcept override;
  bool sendFromSource(MIDIEndpointRef source,
                      std::span<const MIDIPacket> packets) noexcept override;

 private:
  enum Kind { kSource, kDestination, kOutput, kInput };
  struct Port {
    Kind kind;
    Receiver receiver;
    std::map<MIDIEndpointRef, int32_t> connected;  // input ports: source -> unique id
  };

  MIDIEndpointRef addPort(const std::string& name, unsigned caps, Kind kind, Receiver receiver,
                          const char* call);
  bool sendEvents(int fromPort, MIDIEndpointRef destination, bool toSubscribers,
                  std::span<const MIDIPacket> packets) noexcept;
  void receiveLoop();
  void handle(const snd_seq_event_t& ev, bool& setupChanged);

  AlsaMIDISystem& system_;
  MIDISystem::SetupChanged onSetupChanged_;
  snd_seq_t* seq_ = nullptr;
  int id_ = -1;
  int announcePort_ = -1;
  int queue_ = -1;
  int stopFd_ = -1;
  std::mutex mutex_;  // ports_ (entries are never removed while the client lives)
  std::map<int, Port> ports_;
  std::atomic_flag sysexBusy_ = ATOMIC_FLAG_INIT;
  std::thread thread_;
  std::vector<uint8_t> sysex_;                     // receive thread
  std::map<MIDIEndpointRef, int32_t> foreignIDs_;  // receive thread
};

class AlsaMIDISystem final : public MIDISystem {
 public:
  AlsaMIDISystem(const HostClock& clock, snd_seq_t* seq) : clock_(clock), seq_(seq) {
    own_.insert(snd_seq_client_id(seq));
  }
  ~AlsaMIDISystem() override { snd_seq_close(seq_); }

  std::unique_ptr<MIDIClient> createClient(const std::string& name,
                                           SetupChanged onSetupChanged) override {
    return std::make_unique<AlsaClient>(*this, name, std::move(onSetupChanged));
  }

  std::vector<MIDIEndpointInfo> endpoints() const override {
    std::lock_guard lock(mutex_);
    std::vector<MIDIEndpointInfo> result;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq_, client) >= 0) {
      const int c = snd_seq_client_info_get_client(client);
      if (c == SND_SEQ_CLIENT_SYSTEM) continue;  // timer and announcements
      const std::string clientName = snd_seq_client_info_get_name(client);
      snd_seq_port_info_set_client(port, c);
      snd_seq_port_info_set_port(port, -1);
      while (snd_seq_query_next_port(seq_, port) >= 0) {
        const unsigned caps = snd_seq_port_info_get_capability(port);
        if (caps & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
        const bool source = (caps & kSourceCaps) == kSourceCaps;
        const bool destination = (caps & kDestinationCaps) == kDestinationCaps;
        if (!source && !destination) continue;
        const int p = snd_seq_port_info_get_port(port);
        const std::string portName = snd_seq_port_info_get_name(port);
        result.push_back(MIDIEndpointInfo{makeRef(c, p), stableID(clientName, portName), portName,
                                          clientName, c, source, destination, own_.count(c) > 0});
      }
    }
    return result;
  }

  const HostClock& clock() const override { return clock_; }

  void addOwn(int client) {
    std::lock_guard lock(mutex_);
    own_.insert(client);
  }
  void removeOwn(int client) {
    std::lock_guard lock(mutex_);
    own_.erase(client);
  }
  // The unique id of any port, by its names; 0 when it is gone.
  int32_t idOf(MIDIEndpointRef ref) const {
    std::lock_guard lock(mutex_);
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    if (snd_seq_get_any_client_info(seq_, clientOf(ref), client) < 0) return 0;
    if (snd_seq_get_any_port_info(seq_, clientOf(ref), portOf(ref), port) < 0) return 0;
    return stableID(snd_seq_client_info_get_name(client), snd_seq_port_info_get_name(port));
  }

 private:
  const HostClock& clock_;
  mutable std::mutex mutex_;
  snd_seq_t* seq_;
  std::set<int> own_;
};

AlsaClient::AlsaClient(AlsaMIDISystem& system, const std::string& name,
                       MIDISystem::SetupChanged onSetupChanged)
    : system_(system), onSetupChanged_(std::move(onSetupChanged)) {
  int rc = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
  if (rc < 0) throw MIDIError(rc, t::kClientCreate);
  auto fail = [&](int code) {
    snd_seq_close(seq_);
    if (stopFd_ >= 0) close(stopFd_);
    throw MIDIError(code, t::kClientCreate);
  };
  if ((rc = snd_seq_set_client_name(seq_, name.c_str())) < 0) fail(rc);
  id_ = snd_seq_client_id(seq_);
  announcePort_ = snd_seq_create_simple_port(seq_, "announce",
                                             SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                             SND_SEQ_PORT_TYPE_APPLICATION);
  if (announcePort_ < 0) fail(announcePort_);
  if ((rc = snd_seq_connect_from(seq_, announcePort_, SND_SEQ_CLIENT_SYSTEM,
                                 SND_SEQ_PORT_SYSTEM_ANNOUNCE)) < 0)
    fail(rc);
  // Timed sends wait in the kernel's queue, which runs against the monotonic
  // clock as our host time does.
  queue_ = snd_seq_alloc_named_queue(seq_, name.c_str());
  if (queue_ < 0) fail(queue_);
  snd_seq_start_queue(seq_, queue_, nullptr);
  snd_seq_drain_output(seq_);
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) fail(-errno);
  system_.addOwn(id_);
  thread_ = startThread(t::kReceiveThread, ThreadPriority::high, [this] { receiveLoop(); });
}

AlsaClient::~AlsaClient() {
  const uint64_t one = 1;
  [[maybe_unused]] const auto written = write(stopFd_, &one, sizeof one);
  thread_.join();
  system_.removeOwn(id_);
  snd_seq_close(seq_);  // ends its ports, subscriptions and queue
  close(stopFd_);
}

MIDIEndpointRef AlsaClient::addPort(const std::string& name, unsigned caps, Kind kind,
                                    Receiver receiver, const char* call) {
  const int port = snd_seq_create_simple_port(seq_, name.c_str(), caps, kPortType);
  if (port < 0) throw MIDIError(port, call);
  std::lock_guard lock(mutex_);
  ports_[port] = Port{kind, std::move(receiver), {}};
  return makeRef(id_, port);
}

bool AlsaClient::connectSource(MIDIPortRef input, MIDIEndpointRef source) {
  if (clientOf(input) != id_ || source == 0) return false;
  {
    std::lock_guard lock(mutex_);
    const auto p = ports_.find(portOf(input));
    if (p == ports_.end() || p->second.kind != kInput) return false;
  }
  const int32_t id = system_.idOf(source);
  if (snd_seq_connect_from(seq_, portOf(input), clientOf(source), portOf(source)) < 0) return false;
  std::lock_guard lock(mutex_);
  ports_[portOf(input)].connected[source] = id;
  return true;
}

void AlsaClient::disconnectSource(MIDIPortRef input, MIDIEndpointRef source) {
  if (clientOf(input) != id_) return;
  snd_seq_disconnect_from(seq_, portOf(input), clientOf(source), portOf(source));
  std::lock_guard lock(mutex_);
  const auto p = ports_.find(portOf(input));
  if (p != ports_.end()) p->second.connected.erase(source);
}

bool AlsaClient::send(MIDIPortRef output, MIDIEndpointRef destination,
                      std::span<const MIDIPacket> packets) noexcept {
  if (clientOf(output) != id_ || destination == 0) return false;
  return sendEvents(portOf(output), destination, false, packets);
}

bool AlsaClient::sendFromSource(MIDIEndpointRef source,
                                std::span<const MIDIPacket> packets) noexcept {
  if (clientOf(source) != id_) return false;
  return sendEvents(portOf(source), 0, true, packets);
}

bool AlsaClient::sendEvents(int fromPort, MIDIEndpointRef destination, bool toSubscribers,
                            std::span<const MIDIPacket> packets) noexcept {
  // Sender thread: no allocation, no locks. The queue's time is read once per
  // call against the host clock, so each stamp becomes a queue time.
  midiWords::MIDIByteAssembler assembler;
  bool haveQueueTime = false;
  int64_t queueNowNs = 0;
  int64_t hostNowNs = 0;
  bool all = true;
  for (const auto& packet : packets) {
    const auto bytes = assembler.feed(packet);
    if (bytes.empty()) continue;
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    if (!eventFromBytes(bytes, ev)) continue;
    snd_seq_ev_set_source(&ev, static_cast<unsigned char>(fromPort));
    if (toSubscribers) {
      snd_seq_ev_set_subs(&ev);
    } else {
      snd_seq_ev_set_dest(&ev, static_cast<unsigned char>(clientOf(destination)),
                          static_cast<unsigned char>(portOf(destination)));
    }
    if (packet.hostNs > 0 && !haveQueueTime) {
      snd_seq_queue_status_t* status = nullptr;
      snd_seq_queue_status_alloca(&status);
      if (snd_seq_get_queue_status(seq_, queue_, status) >= 0) {
        const snd_seq_real_time_t* rt = snd_seq_queue_status_get_real_time(status);
        queueNowNs = static_cast<int64_t>(rt->tv_sec) * 1000000000LL + rt->tv_nsec;
        hostNowNs = system_.clock().nowNanos();
        haveQueueTime = true;
      }
    }
    if (haveQueueTime && packet.hostNs > hostNowNs) {
      const int64_t at = queueNowNs + (packet.hostNs - hostNowNs);
      snd_seq_real_time_t when{static_cast<unsigned>(at / 1000000000LL),
                               static_cast<unsigned>(at % 1000000000LL)};
      snd_seq_ev_schedule_real(&ev, queue_, 0, &when);
    } else {
      snd_seq_ev_set_direct(&ev);
    }
    int rc = 0;
    if (snd_seq_ev_is_variable(&ev)) {
      // The library copies variable-length events through one buffer of the
      // client; exclusive messages (rare: full timecode frames) take turns.
      while (sysexBusy_.test_and_set(std::memory_order_acquire)) {
      }
      rc = snd_seq_event_output_direct(seq_, &ev);
      sysexBusy_.clear(std::memory_order_release);
    } else {
      rc = snd_seq_event_output_direct(seq_, &ev);
    }
    if (rc < 0) all = false;
  }
  return all;
}

void AlsaClient::receiveLoop() {
  const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
  std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
  snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(count), POLLIN);
  fds.back() = pollfd{stopFd_, POLLIN, 0};
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds.back().revents & POLLIN) return;
    bool setupChanged = false;
    for (;;) {
      snd_seq_event_t* ev = nullptr;
      const int rc = snd_seq_event_input(seq_, &ev);
      if (rc == -ENOSPC) continue;  // the kernel dropped events on overrun; go on
      if (rc < 0 || ev == nullptr) break;
      handle(*ev, setupChanged);
    }
    if (setupChanged && onSetupChanged_) onSetupChanged_();
  }
}

void AlsaClient::handle(const snd_seq_event_t& ev, bool& setupChanged) {
  if (ev.dest.port == announcePort_) {
    switch (ev.type) {
      case SND_SEQ_EVENT_CLIENT_START:
      case SND_SEQ_EVENT_CLIENT_EXIT:
      case SND_SEQ_EVENT_CLIENT_CHANGE:
      case SND_SEQ_EVENT_PORT_START:
      case SND_SEQ_EVENT_PORT_EXIT:
      case SND_SEQ_EVENT_PORT_CHANGE:
        setupChanged = true;
        break;
      default:
        break;
    }
    return;
  }
  const MIDIEndpointRef source = makeRef(ev.source.client, ev.source.port);
  const Port* port = nullptr;
  int32_t id = 0;
  {
    std::lock_guard lock(mutex_);
    const auto p = ports_.find(ev.dest.port);
    if (p == ports_.end()) return;
    port = &p->second;
    if (port->kind == kInput) {
      // Only sources we connected are heard; anything else that writes to
      // the port directly is not a control of ours.
      const auto c = port->connected.find(source);
      if (c == port->connected.end()) return;
      id = c->second;
    } else if (port->kind != kDestination) {
      return;
    }
  }
  if (port->kind == kDestination) {
    auto known = foreignIDs_.find(source);
    if (known == foreignIDs_.end()) known = foreignIDs_.emplace(source, system_.idOf(source)).first;
    id = known->second;
  }
  const int64_t now = system_.clock().nowNanos();
  MIDIPacket packets[96];
  size_t n = 0;
  if (ev.type == SND_SEQ_EVENT_SYSEX) {
    // The sequencer may cut a long exclusive message into several events.
    const auto* data = static_cast<const uint8_t*>(ev.data.ext.ptr);
    if (ev.data.ext.len > 0 && data[0] == 0xF0) sysex_.clear();
    sysex_.insert(sysex_.end(), data, data + ev.data.ext.len);
    if (sysex_.empty() || sysex_.back() != 0xF7 || sysex_.front() != 0xF0) return;
    n = midiWords::packetsFromMessage(sysex_, now, packets);
    sysex_.clear();
  } else {
    uint8_t bytes[3];
    const size_t length = bytesFromEvent(ev, bytes);
    if (length == 0) return;
    n = midiWords::packetsFromMessage({bytes, length}, now, packets);
  }
  if (n > 0 && port->receiver)
    port->receiver(MIDIEventList{makeRef(id_, ev.dest.port), source, id, {packets, n}});
}

}  // namespace

std::unique_ptr<MIDISystem> openAlsaMIDISystem(const HostClock& clock) {
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return nullptr;
  // The connection that lists endpoints shows in other programs' lists too.
  snd_seq_set_client_name(seq, texts::midiSystem::kListingClient);
  return std::make_unique<AlsaMIDISystem>(clock, seq);
}

}  // namespace tavrin
