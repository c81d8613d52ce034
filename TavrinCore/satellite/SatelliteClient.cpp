#include "TavrinCore/satellite/SatelliteClient.h"

#include <cstdio>

#include "TavrinCore/rig/wire/RigProtocol.h"
#include "TavrinCore/satellite/Texts.h"

namespace tavrin {
namespace {

namespace T = SatelliteTexts;

std::string format1(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f s", seconds);
  return buf;
}

double secondsBetween(int64_t later, int64_t earlier) {
  return static_cast<double>(later) / 1e9 - static_cast<double>(earlier) / 1e9;
}

std::string clientStateText(const OSCClientState& s) {
  switch (s.kind) {
    case OSCClientState::Kind::idle:
      return "idle";
    case OSCClientState::Kind::connecting:
      return "connecting";
    case OSCClientState::Kind::ready:
      return "ready";
    case OSCClientState::Kind::failed:
      return "failed(\"" + s.error + "\")";
  }
  return {};
}

std::optional<int64_t> intArg(const OSCMessage& m, size_t i) {
  if (i >= m.arguments.size()) return std::nullopt;
  return m.arguments[i].intValue();
}

std::optional<std::string> textArg(const OSCMessage& m, size_t i) {
  if (i >= m.arguments.size()) return std::nullopt;
  const std::string* s = m.arguments[i].stringValue();
  if (!s) return std::nullopt;
  return *s;
}

// A document sent whole as a JSON blob; nothing when it does not read.
template <typename T>
std::optional<T> decodeBlobArgument(const OSCValue& v) {
  const std::string* bytes = v.blobValue();
  if (!bytes) return std::nullopt;
  try {
    const json::Value value = json::parse(*bytes);
    return T::decode(json::Reader(value));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::string SatelliteClient::State::label() const {
  switch (kind) {
    case Kind::idle:
      return T::idle;
    case Kind::connecting:
      return T::connecting;
    case Kind::waitingForRig:
      return T::waitingForRig;
    case Kind::connected:
      return T::connectedTo + text;
    case Kind::failed:
      return T::failed + text;
  }
  return {};
}

SatelliteClient::SatelliteClient(std::string name, MainQueue& mainQueue, const HostClock& clock)
    : name(std::move(name)), main_(mainQueue), hostClock_(clock) {}

SatelliteClient::~SatelliteClient() {
  // Sends nothing: the rig's pruning notices a satellite that went away.
  if (timer_) main_.cancel(*timer_);
  alive_.reset();
  if (transport_) {
    transport_->setOnPacket(nullptr);
    transport_->setOnState(nullptr);
    transport_->stop();
  }
}

void SatelliteClient::log(const std::string& line) const {
  if (onLog) onLog(line);
}

void SatelliteClient::setState(State s) {
  if (s == state && s.text == state.text) return;
  state = std::move(s);
  if (onState) onState(state);
}

std::string RigEndpoint::text() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::unique_ptr<OSCUDPClient> SatelliteClient::makeTransport() const {
  return std::make_unique<OSCUDPClient>(endpoint_->first, endpoint_->second, hostClock_);
}

void SatelliteClient::connect(const std::string& host, uint16_t port) {
  endpoint_ = std::make_pair(host, port);
  start(makeTransport(), host + ":" + std::to_string(port));
}

void SatelliteClient::connect(const RigEndpoint& endpoint, std::optional<std::string> description) {
  endpoint_ = std::make_pair(endpoint.host, endpoint.port);
  start(makeTransport(), description ? *description : endpoint.text());
}

void SatelliteClient::start(std::unique_ptr<OSCUDPClient> transport, std::string description) {
  // The endpoint is already the new one: the goodbye goes to the old rig
  // through its own transport.
  disconnect();
  endpointDescription = std::move(description);
  estimator.samples.clear();
  sync.reset();
  lastSync.reset();
  clock.reset();
  previousClock.reset();
  attach(std::move(transport));
  std::weak_ptr<int> alive = alive_;
  timer_ = main_.every(0.1, [this, alive] {
    if (alive.lock()) tick();
  });
}

void SatelliteClient::attach(std::unique_ptr<OSCUDPClient> transport) {
  retire(std::move(transport_));
  transport_ = std::move(transport);
  welcomed_ = false;
  ticks_ = 0;
  lastPongAtNs_ = 0;
  transportStartedAtNs_ = hostClock_.nowNanos();
  std::weak_ptr<int> alive = alive_;
  OSCUDPClient* owner = transport_.get();
  MainQueue* main = &main_;
  transport_->setOnState([this, alive, owner, main](const OSCClientState& s) {
    main->post([this, alive, owner, s] {
      // A retired transport's last reports no longer speak for the link.
      if (alive.lock() && transport_.get() == owner) transportStateChanged(s);
    });
  });
  transport_->setOnPacket([this, alive, main](const OSCPacket& packet, int64_t at) {
    main->post([this, alive, packet, at] {
      if (alive.lock()) handlePacket(packet, at);
    });
  });
  if (state.kind != State::Kind::connected) setState(State::connecting());
  transport_->start();
}

void SatelliteClient::retire(std::unique_ptr<OSCUDPClient> transport) {
  if (!transport) return;
  transport->setOnPacket(nullptr);
  transport->setOnState(nullptr);
  transport->stop();
  // Destroying it joins its network thread, so none is left behind.
  transport.reset();
}

void SatelliteClient::transportStateChanged(const OSCClientState& s) {
  log(T::socket + clientStateText(s));
  switch (s.kind) {
    case OSCClientState::Kind::idle:
      setState(State::idle());
      break;
    case OSCClientState::Kind::connecting:
      setState(State::connecting());
      break;
    case OSCClientState::Kind::failed:
      setState(State::failed(s.error));
      break;
    case OSCClientState::Kind::ready:
      if (!welcomed_) {
        setState(State::waitingForRig());
        sendHello();
      }
      break;
  }
}

OSCMessage SatelliteClient::hello(const std::string& name, const std::optional<Uuid>& playerID,
                                  SatelliteDevice device) {
  OSCMessage m(RigProtocol::hello, {OSCValue(name), OSCValue(RigProtocol::version),
                                    OSCValue(playerID ? playerID->string() : std::string())});
  if (device == SatelliteDevice::tv) m.arguments.emplace_back(T::helloTv);
  if (device == SatelliteDevice::iPhone) m.arguments.emplace_back(T::helloIPhone);
  return m;
}

void SatelliteClient::sendHello() {
  if (transport_) transport_->send(OSCPacket(hello(name, playerID_, device)));
}

std::vector<OSCValue> SatelliteClient::pingArguments() const {
  if (!sync) return {};
  return {OSCValue(sync->roundTripNs), OSCValue(sync->offsetNs), OSCValue(sync->isLocked),
          OSCValue(playerID_ ? playerID_->string() : std::string())};
}

void SatelliteClient::sendStampedPing(std::vector<OSCValue> arguments, OSCUDPClient& via,
                                      const HostClock& clock) {
  via.syncOnQueue([&] {
    std::vector<OSCValue> all;
    all.reserve(arguments.size() + 1);
    all.emplace_back(clock.nowNanos());
    for (auto& a : arguments) all.push_back(std::move(a));
    via.sendNow(OSCPacket(OSCMessage(RigProtocol::ping, std::move(all))));
  });
}

void SatelliteClient::sendPing() {
  if (!transport_) return;
  ++pingsSent;
  sendStampedPing(pingArguments(), *transport_, hostClock_);
}

void SatelliteClient::tick() {
  ++ticks_;
  if (!transport_) return;
  const int64_t now = hostClock_.nowNanos();

  const int64_t since = std::max(lastPongAtNs_, transportStartedAtNs_);
  if (static_cast<double>(now - since) > pongTimeoutSeconds * 1e9) {
    if (welcomed_) {
      welcomed_ = false;
      setState(State::waitingForRig());
    }
    reconnect();
    return;
  }

  if (ticks_ <= 20 || ticks_ % 5 == 0) sendPing();
  if (!welcomed_ && ticks_ % 20 == 0) sendHello();

  marksUpkeep(now);
  sendPendingDisplay(now);

  if (welcomed_) {
    requestScores(now, false);
    if (ticks_ % 100 == 0) request("marks");
    if (welcomed_ && now - lastClockAtNs > 5'000'000'000 && lastClockAtNs >= 1) {
      log(T::noClock + format1(secondsBetween(now, lastPongAtNs_)) + T::noClockEnd);
      setState(State::waitingForRig());
      welcomed_ = false;
    }
  }

  auto estimate = estimator.estimate(now);
  if (estimate != sync) sync = estimate;
  if (estimate) lastSync = estimate;

  if (now - lastLogTickNs_ > 5'000'000'000) {
    lastLogTickNs_ = now;
    if (onLog) {
      std::string line = T::state + state.label();
      line += T::separator;
      line += T::statusPings + std::to_string(pingsSent) + T::pongs +
              std::to_string(pongsReceived) + T::clocks + std::to_string(clocksReceived);
      line += T::separator;
      line += T::statusLastPong;
      line += lastPongAtNs_ < 1 ? T::dash : format1(secondsBetween(now, lastPongAtNs_));
      line += T::separator;
      line += T::statusLastClock;
      line += lastClockAtNs < 1 ? T::dash : format1(secondsBetween(now, lastClockAtNs));
      line += T::separator;
      line += T::sync;
      if (!sync) {
        line += T::none;
      } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, T::syncFormat, static_cast<double>(sync->roundTripNs) / 1e6,
                      sync->isLocked ? T::locked : T::settling);
        line += buf;
      }
      line += T::separator;
      line += T::gen + std::to_string(clock ? clock->generation : 0);
      log(line);
    }
  }
}

void SatelliteClient::reconnect() {
  if (!endpoint_ || !timer_) return;
  const int64_t now = hostClock_.nowNanos();
  if (onLog) {
    std::string line = T::reconnect + std::to_string(reconnects + 1) + T::lastPong;
    line += lastPongAtNs_ < 1 ? std::string(T::never)
                              : format1(secondsBetween(now, lastPongAtNs_)) + " ago";
    line += T::socketUp + format1(secondsBetween(now, transportStartedAtNs_));
    line += T::pings + std::to_string(pingsSent) + T::pongs + std::to_string(pongsReceived) +
            T::clocks + std::to_string(clocksReceived);
    log(line);
  }
  if (transport_) transport_->stop();
  ++reconnects;
  attach(makeTransport());
}

void SatelliteClient::disconnect() {
  if (timer_) {
    main_.cancel(*timer_);
    timer_.reset();
  }
  if (transport_) {
    transport_->setOnPacket(nullptr);
    transport_->setOnState(nullptr);
    transport_->stopAfter(OSCPacket(OSCMessage(RigProtocol::bye)));
    // Let the goodbye leave before the transport's thread is stopped.
    transport_->syncOnQueue([] {});
    transport_.reset();
  }
  welcomed_ = false;
  setState(State::idle());
}

void SatelliteClient::disconnectSilently() {
  if (timer_) {
    main_.cancel(*timer_);
    timer_.reset();
  }
  retire(std::move(transport_));
  welcomed_ = false;
  setState(State::idle());
}

void SatelliteClient::send(const RemoteAction& action) {
  if (transport_) transport_->send(OSCPacket(action.oscMessage()));
}

void SatelliteClient::handlePacket(const OSCPacket& packet, int64_t receivedAtNs) {
  for (const OSCMessage& m : packet.messages()) handleMessage(m, receivedAtNs);
}

void SatelliteClient::handleMessage(const OSCMessage& m, int64_t at) {
  const std::string& a = m.address;
  if (a == RigProtocol::pong) {
    auto t1 = intArg(m, 0), t2 = intArg(m, 1), t3 = intArg(m, 2);
    if (!t1 || !t2 || !t3) return;
    ++pongsReceived;
    lastPongAtNs_ = at;
    estimator.add({*t1, *t2, *t3, at});
    sync = estimator.estimate(at);
    if (sync) lastSync = sync;
  } else if (a == RigProtocol::welcome) {
    auto rigName = textArg(m, 0).value_or(T::defaultRigName);
    log(T::welcomeFrom + rigName);
    welcomed_ = true;
    clock.reset();
    previousClock.reset();
    landing.reset();
    message.reset();
    setState(State::connected(rigName));
    lastClockAtNs = at;
    nonce = textArg(m, 2).value_or("");
    bool required = m.arguments.size() > 3 && m.arguments[3].boolValue().value_or(false);
    authRequired = required;
    isAuthenticated = false;
    authRefused = false;
    authenticate();
  } else if (a == RigProtocol::authResult) {
    bool accepted = !m.arguments.empty() && m.arguments[0].boolValue().value_or(false);
    log(accepted ? T::authAccepted : T::authRefused);
    isAuthenticated = accepted;
    authRefused = !accepted;
  } else if (a == RigProtocol::clock) {
    auto n = RigClock::decode(m);
    if (!n) return;
    if (clock) {
      const uint32_t ahead = n->sequence - clock->sequence;
      const uint32_t behind = clock->sequence - n->sequence;
      if (static_cast<int32_t>(ahead) < 0 && behind <= 63) {
        ++staleClocksIgnored;
        return;
      }
    }
    ++clocksReceived;
    lastClockAtNs = at;
    if (clock) {
      if (clock->generation != n->generation)
        previousClock = clock;
      else
        previousClock.reset();
    }
    promoteUpcoming(*n);
    clock = n;
    if (landing != n->landing) landing = n->landing;
    if (!welcomed_) {
      welcomed_ = true;
      if (state.kind != State::Kind::connected) setState(State::connected(T::defaultRigName));
    }
    followRevisions(*n, at);
  } else if (a == RigProtocol::song) {
    if (m.arguments.empty()) return;
    const OSCValue& v = m.arguments[0];
    if (v.kind() == OSCValue::Kind::nil) {
      song.reset();
      songAssembly_.reset();
      songProgress.reset();
    } else if (auto decoded = decodeBlobArgument<RigSong>(v)) {
      adoptSong(std::move(*decoded), at);
    }
  } else if (a == RigProtocol::score) {
    auto chunk = ScoreChunk::parse(m, RigProtocol::score);
    if (!chunk) return;
    ++scoreChunksReceived;
    acceptChunk(*chunk);
  } else if (a == RigProtocol::setlist) {
    if (m.arguments.empty()) return;
    const OSCValue& v = m.arguments[0];
    if (v.kind() == OSCValue::Kind::nil) {
      setlist.reset();
      setlistAssembly_.reset();
      setlistProgress.reset();
    } else if (auto decoded = decodeBlobArgument<RigSetlistInfo>(v)) {
      adoptSetlist(std::move(*decoded));
    }
  } else if (a == RigProtocol::message) {
    auto read = readStageMessage(m);
    if (read && read != message) message = read;
  } else if (a == RigProtocol::marksIndex) {
    handleMarksIndex(m.arguments);
  } else if (a == RigProtocol::marks) {
    if (auto chunk = ScoreChunk::parse(m, RigProtocol::marks)) acceptMarksChunk(*chunk);
  } else if (a == RigProtocol::marksAck) {
    auto text = textArg(m, 0);
    auto lane = text ? Uuid::parse(*text) : std::nullopt;
    auto hash = intArg(m, 1);
    if (!lane || !hash) return;
    auto it = pendingMarks.find(*lane);
    if (it == pendingMarks.end() || it->second.hash != static_cast<uint32_t>(*hash)) return;
    pendingMarks.erase(it);
    pendingSentNs_.erase(*lane);
    ++marksUploadsAcked;
  } else if (a == RigProtocol::playerDisplayAck) {
    acceptDisplayAck(m);
  } else if (a == RigProtocol::playerAssign) {
    if (playerID_) return;
    auto text = textArg(m, 0);
    auto player = text ? Uuid::parse(*text) : std::nullopt;
    if (!player) return;
    ++assignsReceived;
    if (onAssign)
      onAssign(*player);
    else
      setPlayerID(player);
  } else if (a == RigProtocol::bye) {
    welcomed_ = false;
    setState(State::waitingForRig());
  }
}

void SatelliteClient::handleMarksIndex(const std::vector<OSCValue>& arguments) {
  std::map<Uuid, uint32_t> index;
  for (size_t i = 0; i + 1 < arguments.size(); i += 2) {
    const std::string* text = arguments[i].stringValue();
    auto lane = text ? Uuid::parse(*text) : std::nullopt;
    auto hash = arguments[i + 1].intValue();
    if (!lane || !hash) continue;
    index[*lane] = static_cast<uint32_t>(*hash);
  }
  marksIndex = index;
  if (onMarksIndex) onMarksIndex(marksIndex);
  auto gone = [&](const auto& kv) { return !marksIndex.count(kv.first); };
  std::erase_if(marks, gone);
  std::erase_if(marksHashes, gone);
  std::erase_if(marksAssemblies_, gone);
  lastMarksRequestNs = 0;
  marksUpkeep(hostClock_.nowNanos());
}

std::optional<RigStageMessage> SatelliteClient::readStageMessage(const OSCMessage& m) {
  auto text = textArg(m, 0), target = textArg(m, 1);
  auto sequence = intArg(m, 2);
  if (!text || !target || !sequence) return std::nullopt;
  RigStageMessage out;
  if (!target->empty()) {
    auto id = Uuid::parse(*target);
    if (!id) return std::nullopt;
    out.target = id;
  }
  out.text = *text;
  out.sequence = static_cast<uint32_t>(*sequence);
  return out;
}

std::optional<RigStageMessage> SatelliteClient::visibleMessage() const {
  if (!message || message->text.empty()) return std::nullopt;
  if (dismissedMessage && *dismissedMessage == message->sequence) return std::nullopt;
  if (message->target && message->target != playerID_) return std::nullopt;
  return message;
}

void SatelliteClient::dismissMessage() {
  if (message) dismissedMessage = message->sequence;
}

const RigSong* SatelliteClient::heldSong(int32_t entry) const {
  for (const auto* s : {&song, &upcomingSong, &previousSong})
    if (*s && (*s)->index == entry) return &**s;
  return nullptr;
}

const RigSong* SatelliteClient::heldSong(const std::optional<Uuid>& id) const {
  if (!id) return nullptr;
  for (const auto* s : {&song, &upcomingSong, &previousSong})
    if (*s && (*s)->id == *id) return &**s;
  return nullptr;
}

std::optional<RigClock> SatelliteClient::clockAt(int64_t r) const {
  if (!clock) return std::nullopt;
  const RigClock& c = *clock;
  if (r >= c.anchorHostNs) return c;
  int64_t lead = 0;
  if (__builtin_sub_overflow(c.anchorHostNs, r, &lead) || lead > maxAnnounceLeadNs) return c;
  if (!previousClock || previousClock->generation == c.generation) return c;
  return previousClock;
}

std::optional<RigPosition> SatelliteClient::position(int64_t t) const {
  const auto& estimate = sync ? sync : lastSync;
  if (!estimate || !song || !clock) return std::nullopt;
  int64_t r = 0;
  if (__builtin_add_overflow(t, estimate->offsetNs, &r))
    r = estimate->offsetNs > 0 ? INT64_MAX : INT64_MIN;
  // Pick the clock in force without copying either clock.
  const RigClock& latest = *clock;
  const RigClock* anchorPtr = &latest;
  if (r < latest.anchorHostNs && previousClock && previousClock->generation != latest.generation) {
    int64_t lead = 0;
    if (!__builtin_sub_overflow(latest.anchorHostNs, r, &lead) && lead <= maxAnnounceLeadNs)
      anchorPtr = &*previousClock;
  }
  const RigClock& anchor = *anchorPtr;
  const RigSong* shown = heldSong(anchor.songIndex);
  const RigSong& showSong = shown ? *shown : *song;
  // Without a crossfade the reading is the plain one: built in place.
  if (!latest.crossfade && !anchor.crossfade)
    return std::optional<RigPosition>(std::in_place, showSong, anchor, latest, r);
  std::optional<uint64_t> retiringGeneration;
  if (latest.crossfade && previousClock && previousClock->songIndex == latest.crossfade->fromEntry)
    retiringGeneration = previousClock->generation;
  return RigPosition::showing(
      showSong, anchor, latest, r, [this](int32_t entry) { return heldSong(entry); },
      retiringGeneration);
}

}  // namespace tavrin
