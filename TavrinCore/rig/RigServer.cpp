#include "TavrinCore/rig/RigServer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "TavrinCore/osc/NetworkName.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/rig/Texts.h"
#include "TavrinCore/rig/wire/RigAuth.h"
#include "TavrinCore/rig/wire/RigBlob.h"
#include "TavrinCore/rig/wire/RigProtocol.h"

namespace tavrin {

namespace T = texts::rig;

namespace {

std::vector<int64_t> dedupe(const std::vector<int64_t>& in) {
  std::vector<int64_t> out;
  for (int64_t v : in)
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  return out;
}

// A peer cannot ask for more chunks than exist, so the request list is
// bounded by the blob; argument lists are bounded by the datagram.
std::optional<std::vector<int64_t>> indicesFrom(const OSCMessage& m, size_t first) {
  std::vector<int64_t> out;
  for (size_t k = first; k < m.arguments.size(); ++k)
    if (auto i = m.arguments[k].intValue()) out.push_back(*i);
  if (out.empty()) return std::nullopt;
  return dedupe(out);
}

uint32_t bump(uint32_t v) {
  return v + 1;
}

}  // namespace

bool remoteCommandAllowed(const std::string& id) {
  return !id.starts_with("app.") && id != "view.performance" && id != "transport.go-to-position";
}

SatelliteDevice satelliteDevice(const std::string* word) {
  if (!word) return SatelliteDevice::iPad;
  std::string lower = *word;
  for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "tv") return SatelliteDevice::tv;
  if (lower == "iphone") return SatelliteDevice::iPhone;
  return SatelliteDevice::iPad;
}

std::optional<RigDisplayUpdate> RigDisplayUpdate::parse(const OSCMessage& m) {
  const auto& a = m.arguments;
  if (a.size() < 3 || !a[0].stringValue()) return std::nullopt;
  auto id = Uuid::parse(*a[0].stringValue());
  auto permille = a[1].intValue();
  auto sequence = a[2].intValue();
  if (!id || !permille || !sequence) return std::nullopt;
  RigDisplayUpdate u;
  u.playerID = *id;
  u.permille = int32_t(std::clamp<int64_t>(*permille, 500, 2000));
  u.sequence = int32_t(uint32_t(uint64_t(*sequence)));
  if (a.size() > 3 && a[3].stringValue() && !a[3].stringValue()->empty())
    u.look = *a[3].stringValue();
  if (a.size() > 4)
    if (auto lead = a[4].intValue()) u.leadMs = int32_t(std::clamp<int64_t>(*lead, 0, 500));
  if (a.size() > 5 && a[5].stringValue()) u.scoreLane = *a[5].stringValue();
  return u;
}

OSCMessage RigDisplayUpdate::oscMessage(const char* address) const {
  OSCMessage m(address, {playerID.string(), permille, sequence});
  const bool later = leadMs || scoreLane;
  if (look || later) m.arguments.emplace_back(look.value_or(""));
  if (leadMs)
    m.arguments.emplace_back(*leadMs);
  else if (scoreLane)
    m.arguments.emplace_back("");
  if (scoreLane) m.arguments.emplace_back(*scoreLane);
  return m;
}

RigServer::RigServer(std::string name, MainQueue& mainQueue, const HostClock& clock)
    : rigName(std::move(name)),
      main_(mainQueue),
      hostClock_(clock),
      alive_(std::make_shared<bool>(true)),
      transport_(std::make_unique<OSCUDPServer>(clock)) {
  std::weak_ptr<bool> alive = alive_;
  transport_->setOnPacket([this, alive](const OSCPacket& p, const OSCPeer& peer, int64_t at) {
    if (alive.lock()) handlePacket(p, peer, at);
  });
  transport_->setOnState([this, alive](const OSCServerState& s) {
    main_.post([this, alive, s] {
      if (alive.lock()) state.set(s);
    });
  });
  transport_->setOnLog([this, alive](const std::string& line) {
    main_.post([this, alive, line] {
      if (alive.lock()) log(line);
    });
  });
}

RigServer::~RigServer() {
  // No goodbye: owners call stop() first. The transport's thread ends here,
  // before the members its handlers touch.
  alive_.reset();
  if (timer_) main_.cancel(*timer_);
  transport_.reset();
}

void RigServer::log(const std::string& line) {
  if (onLog) onLog(line);
}

void RigServer::start(uint16_t port, bool advertise, ServiceAdvertiser* advertiser) {
  transport_->start(port, advertise ? std::optional<std::string>(rigName) : std::nullopt,
                    RigProtocol::bonjourType, advertiser);
  state.set(transport_->state());
  if (timer_) main_.cancel(*timer_);
  std::weak_ptr<bool> alive = alive_;
  timer_ = main_.every(std::min(heartbeatSeconds * 0.5, 1.0), [this, alive] {
    if (!alive.lock()) return;
    prune();
    heartbeat();
  });
}

void RigServer::stop() {
  for (const auto& s : satellites_) send(OSCMessage(RigProtocol::bye), s.id);
  if (timer_) main_.cancel(*timer_);
  timer_.reset();
  transport_->stop();
  state.set(transport_->state());
  satellites_.clear();
  publishSatellites();
}

std::optional<uint16_t> RigServer::port() const {
  if (state->kind == OSCServerState::Kind::ready) return state->port;
  return std::nullopt;
}

void RigServer::send(const OSCMessage& m, const OSCPeer& to) {
  transport_->send(m, to);
}

RigServer::Satellite* RigServer::find(const OSCPeer& peer) {
  for (auto& s : satellites_)
    if (s.id == peer) return &s;
  return nullptr;
}

std::vector<OSCPeer> RigServer::peers() const {
  std::vector<OSCPeer> out;
  for (const auto& s : satellites_) out.push_back(s.id);
  return out;
}

void RigServer::setPassphrase(const std::string& p) {
  if (p == passphrase_) return;
  passphrase_ = p;
  rechallenge();
  publishSatellites();
}

OSCMessage RigServer::welcome(const std::string& nonce) const {
  return OSCMessage(RigProtocol::welcome,
                    {rigName, RigProtocol::version, nonce, !passphrase_.empty()});
}

// --- Intake, pings, housekeeping ---------------------------------------------

RigServer::PlayerPick RigServer::playerPick(const OSCValue& v) {
  const std::string* s = v.stringValue();
  if (!s) return std::nullopt;
  if (s->empty()) return std::make_pair(Pick::none, Uuid{});
  if (auto id = Uuid::parse(*s)) return std::make_pair(Pick::player, *id);
  return std::nullopt;
}

// Network thread: answers pings at once, carries the rest to the main queue.
void RigServer::handlePacket(const OSCPacket& packet, const OSCPeer& from, int64_t at) {
  std::weak_ptr<bool> alive = alive_;
  for (auto& m : packet.messages()) {
    if (m.address == RigProtocol::ping) {
      if (m.arguments.empty()) continue;
      const auto echo = m.arguments[0].intValue();
      if (!echo) continue;
      transport_->sendImmediately(OSCMessage(RigProtocol::pong, {*echo, at, hostClock_.nowNanos()}),
                                  from);
      auto arg = [&](size_t k) -> const OSCValue* {
        return k < m.arguments.size() ? &m.arguments[k] : nullptr;
      };
      std::optional<int64_t> rtt = arg(1) ? arg(1)->intValue() : std::nullopt;
      std::optional<int64_t> off = arg(2) ? arg(2)->intValue() : std::nullopt;
      std::optional<bool> locked = arg(3) ? arg(3)->boolValue() : std::nullopt;
      PlayerPick pick = arg(4) ? playerPick(*arg(4)) : std::nullopt;
      main_.post([this, alive, from, at, rtt, off, locked, pick] {
        if (!alive.lock()) return;
        notePing(from, at, rtt, off, locked, pick);
        publishSatellites();
      });
      continue;
    }
    main_.post([this, alive, m, from, at] {
      if (alive.lock()) handleMessage(m, from, at);
    });
  }
}

void RigServer::notePing(const OSCPeer& from, int64_t at, std::optional<int64_t> rtt,
                         std::optional<int64_t> off, std::optional<bool> locked, PlayerPick pick) {
  count(&Counters::pingsAnswered);
  Satellite* s = find(from);
  if (!s) return;
  s->lastSeenNs = at;
  ++s->pings;
  if (rtt) s->reportedRoundTripNs = rtt;
  if (off) s->reportedOffsetNs = off;
  if (locked) s->isLocked = *locked;
  if (pick) {
    std::optional<Uuid> player;
    if (pick->first == Pick::player) player = pick->second;
    if (player != s->playerID) {
      s->playerID = player;
      sendMarksIndex(from);
    }
  }
  checkPendingAssign(from, *s, at);
}

void RigServer::prune() {
  const int64_t now = hostClock_.nowNanos();
  const int64_t timeout = int64_t(satelliteTimeoutSeconds * 1e9);
  std::vector<OSCPeer> stale;
  for (const auto& s : satellites_)
    if (now - s.lastSeenNs > timeout) stale.push_back(s.id);
  for (const auto& p : stale) transport_->forget(p);
  std::erase_if(satellites_, [&](const Satellite& s) {
    return std::find(stale.begin(), stale.end(), s.id) != stale.end();
  });
  // Uploads that never complete are dropped after a while.
  std::erase_if(putAssemblies_,
                [&](const auto& e) { return now - e.second.startedNs > kUploadExpiryNs; });
  publishSatellites();
}

void RigServer::heartbeat() {
  if (!clock_ || satellites_.empty()) return;
  if (hostClock_.nowNanos() - lastClockSentNs_ >= int64_t(heartbeatSeconds * 1e9))
    publishClock(*clock_, true);
}

void RigServer::rechallenge() {
  for (auto& s : satellites_) {
    auto nonce = RigAuth::nonce();
    s.isAuthenticated = false;
    if (!nonce) {
      // Without a fresh nonce no proof can pass; the satellite stays refused.
      s.nonce.clear();
      log(fmt::format(T::kNonceFailed, s.name));
      continue;
    }
    s.nonce = *nonce;
    send(welcome(*nonce), s.id);
    if (clock_) send(clock_->oscMessage(), s.id);
  }
}

// --- Incoming messages ----------------------------------------------------------

void RigServer::handleMessage(const OSCMessage& m, const OSCPeer& from, int64_t at) {
  dispatch(m, from, at);
  publishSatellites();
}

void RigServer::dispatch(const OSCMessage& m, const OSCPeer& from, int64_t at) {
  if (Satellite* s = find(from)) s->lastSeenNs = at;
  const std::string& a = m.address;
  if (a == RigProtocol::hello) return handleHello(m, from, at);
  if (a == RigProtocol::bye) {
    std::erase_if(satellites_, [&](const Satellite& s) { return s.id == from; });
    transport_->forget(from);
    return;
  }
  if (a == RigProtocol::auth) return handleAuth(m, from, at);
  if (a == RigProtocol::player) {
    Satellite* s = find(from);
    if (!s || m.arguments.empty()) return;
    const PlayerPick pick = playerPick(m.arguments[0]);
    if (!pick) return;
    s->playerID = pick->first == Pick::player ? std::optional<Uuid>(pick->second) : std::nullopt;
    sendMarksIndex(from);
    return;
  }
  if (a == RigProtocol::get) return handleGet(m, from);
  if (a == RigProtocol::marksPut) return handleMarksPut(m, from, at);
  if (a == RigProtocol::playerDisplay) return handlePlayerDisplay(m, from);
  handleAction(m, from);
}

void RigServer::handleHello(const OSCMessage& m, const OSCPeer& from, int64_t at) {
  const auto& args = m.arguments;
  std::string name = T::kDefaultSatelliteName;
  if (!args.empty() && args[0].stringValue())
    name = networkName(*args[0].stringValue(), kMaxNameLength);
  PlayerPick pick = std::make_pair(Pick::none, Uuid{});
  if (args.size() >= 3) pick = playerPick(args[2]);
  const SatelliteDevice device =
      satelliteDevice(args.size() >= 4 ? args[3].stringValue() : nullptr);
  Satellite* s = find(from);
  if (!s && satellites_.size() >= kMaxSatellites) {
    count(&Counters::satellitesRefused);
    log(fmt::format(T::kSatelliteRefused, from.description(), kMaxSatellites));
    return;
  }
  auto nonce = RigAuth::nonce();
  if (!nonce) {
    log(fmt::format(T::kNonceFailed, from.description()));
    return;
  }
  if (s) {
    s->name = name;
    s->nonce = *nonce;
    s->isAuthenticated = false;
    s->device = device;
    if (pick)
      s->playerID = pick->first == Pick::player ? std::optional<Uuid>(pick->second) : std::nullopt;
  } else {
    Satellite n;
    n.id = from;
    n.name = name;
    n.connectedAtNs = at;
    n.lastSeenNs = at;
    n.nonce = *nonce;
    if (pick && pick->first == Pick::player) n.playerID = pick->second;
    n.device = device;
    satellites_.push_back(n);
  }
  send(welcome(*nonce), from);
  const std::vector<OSCPeer> one{from};
  sendSetlist(one);
  sendSong(one);
  sendUpcoming(one);
  sendMessage(one);
  if (clock_) send(clock_->oscMessage(), from);
  sendMarksIndex(from);
}

void RigServer::handleAuth(const OSCMessage& m, const OSCPeer& from, int64_t at) {
  const std::string proof =
      !m.arguments.empty() && m.arguments[0].stringValue() ? *m.arguments[0].stringValue() : "";
  Satellite* s = find(from);
  bool accepted = false;
  if (s && !s->nonce.empty() && !passphrase_.empty()) {
    // Guessing is slowed to a few proofs per window per satellite.
    auto& tries = authAttempts_[from];
    std::erase_if(tries, [&](int64_t t) { return at - t >= kAuthWindowNs; });
    if (int(tries.size()) < kMaxAuthAttempts) {
      tries.push_back(at);
      s->isAuthenticated = RigAuth::verify(proof, s->nonce, passphrase_);
      accepted = s->isAuthenticated;
    }
  }
  if (authAttempts_.size() > 4 * kMaxSatellites) authAttempts_.clear();
  if (accepted)
    count(&Counters::authAccepted);
  else
    count(&Counters::authRefused);
  send(OSCMessage(RigProtocol::authResult, {accepted}), from);
}

bool RigServer::mayAskForData(const Satellite* s) const {
  if (!s) return false;
  return passphrase_.empty() || s->isAuthenticated;
}

void RigServer::handleGet(const OSCMessage& m, const OSCPeer& from) {
  const Satellite* s = find(from);
  if (!mayAskForData(s)) {
    count(&Counters::unknownSenders);
    return;
  }
  const std::vector<OSCPeer> one{from};
  const std::string* what = !m.arguments.empty() ? m.arguments[0].stringValue() : nullptr;
  const std::string w = what ? *what : "";
  if (w == "song") return sendSong(one);
  if (w == "upcoming") return sendUpcoming(one);
  if (w == "setlist") return sendSetlist(one);
  if (w == "message") return sendMessage(one);
  if (w == "clock") {
    if (clock_) send(clock_->oscMessage(), from);
    return;
  }
  auto lane = [&]() -> std::optional<Uuid> {
    if (m.arguments.size() < 2 || !m.arguments[1].stringValue()) return std::nullopt;
    return Uuid::parse(*m.arguments[1].stringValue());
  };
  if (w == "score") {
    if (auto l = lane()) sendChunks(*l, indicesFrom(m, 2), from);
    return;
  }
  if (w == "marks") {
    if (auto l = lane())
      sendMarks(*l, indicesFrom(m, 2), from);
    else
      sendMarksIndex(from);
    return;
  }
  sendSetlist(one);
  sendSong(one);
  if (clock_) send(clock_->oscMessage(), from);
}

void RigServer::handleAction(const OSCMessage& m, const OSCPeer& from) {
  auto action = RemoteAction::parse(m);
  if (!action) return;
  const Satellite* s = find(from);
  const std::string who = s ? s->name : from.description();
  if (!allowRemoteControl) {
    count(&Counters::refusedActions);
    return;
  }
  const bool controllerAllowed = [&] {
    const std::string d = from.description();
    return allowedControllers.count(d.substr(0, d.rfind(':'))) > 0;
  }();
  const bool proven = s && s->isAuthenticated;
  // Closed unless a passphrase is set: then proven satellites and the
  // controllers the user allowed may act, nobody else.
  if (passphrase_.empty() || !(proven || controllerAllowed)) {
    count(&Counters::refusedActions);
    if (!s && !controllerAllowed) count(&Counters::unknownSenders);
    lastRemoteAction.set(fmt::format(T::kActionRefusedNoProof, action->label(), who));
    return;
  }
  if (action->kind == RemoteAction::Kind::command && !remoteCommandAllowed(action->id)) {
    count(&Counters::refusedActions);
    return;
  }
  count(&Counters::remoteActionsReceived);
  lastRemoteAction.set(fmt::format(T::kActionFrom, action->label(), who));
  if (onAction) onAction(*action, s);
}

void RigServer::handleMarksPut(const OSCMessage& m, const OSCPeer& from, int64_t now) {
  auto chunk = ScoreChunk::parse(m, RigProtocol::marksPut);
  if (!chunk) return;
  const Satellite* s = find(from);
  // Only known (and, with a passphrase, proven) satellites may upload.
  if (!mayAskForData(s)) {
    count(&Counters::unknownSenders);
    return;
  }
  const std::string prefix = from.description() + "|";
  const std::string key = prefix + chunk->lane.string();
  auto it = putAssemblies_.find(key);
  if (it == putAssemblies_.end() || it->second.assembly.hash != chunk->hash ||
      it->second.assembly.count != chunk->count) {
    size_t mine = 0;
    for (auto& [k, u] : putAssemblies_) mine += k.starts_with(prefix) ? 1 : 0;
    if (it == putAssemblies_.end() && mine >= kMaxUploadsPerSender) return;
    putAssemblies_.insert_or_assign(key, Upload{ScoreAssembly(*chunk), now});
    it = putAssemblies_.find(key);
  } else {
    it->second.assembly.add(*chunk);
  }
  if (!it->second.assembly.isComplete()) return;
  const ScoreAssembly assembly = it->second.assembly;
  putAssemblies_.erase(it);
  // The answer comes once the upload has been checked; a refused upload is
  // acknowledged too, so the satellite stops resending what will never fit.
  const OSCMessage ack(RigProtocol::marksAck, {chunk->lane.string(), int32_t(chunk->hash)});
  auto refuse = [&](const std::string& why) {
    count(&Counters::marksRefused);
    log(fmt::format(T::kMarksRefused, from.description(), why));
    send(ack, from);
  };
  RigMarks marks;
  try {
    marks.json = json::parse(assembly.data());
    json::Reader r(marks.json);
    auto player = Uuid::parse(r.string("playerID"));
    auto laneID = Uuid::parse(r.string("laneID"));
    if (!player || !laneID) return refuse("the marks do not name their player and lane");
    marks.playerID = *player;
    marks.laneID = *laneID;
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
  if (marks.laneID != chunk->lane) return refuse(T::kMarksOtherLane);
  if (!s->playerID || *s->playerID != marks.playerID) return refuse(T::kMarksOtherPlayer);
  send(ack, from);
  count(&Counters::marksUploads);
  if (onMarksUpload) onMarksUpload(marks, *s);
}

void RigServer::handlePlayerDisplay(const OSCMessage& m, const OSCPeer& from) {
  auto update = RigDisplayUpdate::parse(m);
  Satellite* s = find(from);
  if (!update || !mayAskForData(s) || !s->playerID || *s->playerID != update->playerID) {
    count(&Counters::playerDisplayRefused);
    return;
  }
  if (s->displaySequence && int32_t(uint32_t(update->sequence) - uint32_t(*s->displaySequence)) < 0)
    return;
  s->displaySequence = update->sequence;
  count(&Counters::playerDisplayUpdates);
  const Satellite copy = *s;
  if (onPlayerDisplay) onPlayerDisplay(*update, copy);
  send(update->oscMessage(RigProtocol::playerDisplayAck), from);
}

// --- Players and marks ----------------------------------------------------------

bool RigServer::assign(const Uuid& player, const std::string& key) {
  for (auto& s : satellites_) {
    if (s.id.description() != key) continue;
    if (s.playerID) return false;
    pendingAssigns_[s.id] = PendingAssign{player, hostClock_.nowNanos()};
    sendAssign(player, s.id);
    return true;
  }
  return false;
}

void RigServer::sendAssign(const Uuid& player, const OSCPeer& to) {
  count(&Counters::assignsSent);
  send(OSCMessage(RigProtocol::playerAssign, {player.string()}), to);
}

void RigServer::checkPendingAssign(const OSCPeer& peer, const Satellite& s, int64_t now) {
  auto it = pendingAssigns_.find(peer);
  if (it == pendingAssigns_.end()) return;
  if (s.playerID) {
    pendingAssigns_.erase(it);
    return;
  }
  if (double(now - it->second.sentNs) / 1e9 <= assignResendSeconds)
    sendAssign(it->second.player, peer);
  else
    pendingAssigns_.erase(it);
}

void RigServer::sendMarksIndex(const OSCPeer& to) {
  if (!marksIndex) return;
  const Satellite* s = find(to);
  std::map<Uuid, ScoreBlob> table;
  if (s && s->playerID) table = marksIndex(*s->playerID);
  std::vector<std::pair<std::string, uint32_t>> rows;
  for (auto& [lane, blob] : table) rows.emplace_back(lane.string(), blob.hash);
  std::sort(rows.begin(), rows.end());
  OSCMessage m(RigProtocol::marksIndex);
  for (auto& [lane, hash] : rows) {
    m.arguments.emplace_back(lane);
    m.arguments.emplace_back(int32_t(hash));
  }
  send(m, to);
}

void RigServer::sendMarks(const Uuid& lane, const std::optional<std::vector<int64_t>>& indices,
                          const OSCPeer& to) {
  const Satellite* s = find(to);
  if (!s || !s->playerID || !marksIndex) return;
  const auto table = marksIndex(*s->playerID);
  auto it = table.find(lane);
  if (it == table.end()) return;
  const ScoreBlob& b = it->second;
  std::vector<int64_t> list;
  if (indices) {
    for (int64_t i : *indices)
      if (i >= 0 && i < int64_t(b.count())) list.push_back(i);
  } else {
    for (size_t i = 0; i < b.count(); ++i) list.push_back(int64_t(i));
  }
  for (int64_t i : list) {
    send(b.message(lane, size_t(i), RigProtocol::marks), to);
    count(&Counters::marksChunksSent);
  }
}

void RigServer::marksChanged(const std::optional<Uuid>& player) {
  for (const auto& s : satellites_)
    if (!player || s.playerID == player) sendMarksIndex(s.id);
}

// --- Publishing -----------------------------------------------------------------

void RigServer::publishClock(const RigClock& given, bool force) {
  RigClock c = given;
  c.songRevision = songRevision_;
  c.setlistRevision = setlistRevision_;
  c.upcomingRevision = upcoming_ ? upcomingRevisionCounter_ : 0;
  c.messageSequence = message_ ? message_->sequence : 0;
  const int64_t now = hostClock_.nowNanos();
  bool changed = true;
  if (clock_) {
    const RigClock& h = *clock_;
    changed = h.generation != c.generation || h.isPlaying != c.isPlaying ||
              h.songIndex != c.songIndex || h.pendingIndex != c.pendingIndex ||
              h.isArmed != c.isArmed || h.songRevision != c.songRevision ||
              h.setlistRevision != c.setlistRevision || h.endSeconds != c.endSeconds ||
              (!h.isPlaying && h.anchorSeconds != c.anchorSeconds) ||
              h.vampPartIndex != c.vampPartIndex || h.countInFireHostNs != c.countInFireHostNs ||
              h.countInBeats != c.countInBeats || h.loopCount != c.loopCount ||
              h.loopPass != c.loopPass || h.nextJump != c.nextJump ||
              h.upcomingRevision != c.upcomingRevision || h.landing != c.landing ||
              h.messageSequence != c.messageSequence || h.setStartHostNs != c.setStartHostNs;
  }
  const bool heartbeatDue =
      !everSentClock_ || now - lastClockSentNs_ >= int64_t(heartbeatSeconds * 1e9);
  if (!force && !changed && !heartbeatDue) {
    clock_ = c;
    return;
  }
  ++sequence_;
  c.sequence = sequence_;
  clock_ = c;
  lastClockSentNs_ = now;
  everSentClock_ = true;
  const OSCMessage m = c.oscMessage();
  for (const auto& s : satellites_) send(m, s.id);
  if (!satellites_.empty()) count(&Counters::clocksSent);
}

template <class Document>
bool RigServer::publishDocument(const std::optional<Document>& value, std::optional<Document>& held,
                                std::optional<ScoreBlob>& heldBlob, uint32_t& revision,
                                bool upcoming, const char* what) {
  if (!value && !held) return false;
  if (value && held && value->content() == held->content()) return false;
  if (!value) {
    if (!upcoming) revision = bump(revision);
    held.reset();
    heldBlob.reset();
    return true;
  }
  uint32_t next = bump(revision);
  if (upcoming && next <= 1) next = 1;
  Document stamped = *value;
  stamped.revision = next;
  std::string bytes;
  try {
    bytes = RigBlob::encode(stamped);
  } catch (const std::exception& e) {
    // Satellites keep showing the last good document rather than "none".
    log(fmt::format(T::kEncodeFailed, what, e.what()));
    return false;
  }
  revision = next;
  held = std::move(stamped);
  heldBlob = ScoreBlob::fromJson(bytes);
  return true;
}

void RigServer::publishSong(const std::optional<RigSong>& song) {
  if (!publishDocument(song, song_, songBlob_, songRevision_, false, "song")) return;
  sendSong(peers());
  if (clock_) publishClock(*clock_, true);
}

void RigServer::publishUpcoming(const std::optional<RigSong>& song) {
  if (!publishDocument(song, upcoming_, upcomingBlob_, upcomingRevisionCounter_, true,
                       "upcoming song"))
    return;
  if (upcoming_) sendUpcoming(peers());
  if (clock_) publishClock(*clock_, true);
}

void RigServer::publishSetlist(const std::optional<RigSetlistInfo>& setlist) {
  if (!publishDocument(setlist, setlist_, setlistBlob_, setlistRevision_, false, "setlist")) return;
  sendSetlist(peers());
  if (clock_) publishClock(*clock_, true);
}

void RigServer::publishMessage(const std::optional<RigStageMessage>& message) {
  if (message == message_) return;
  message_ = message;
  sendMessage(peers());
  if (clock_) publishClock(*clock_, true);
}

void RigServer::publishScores(std::map<Uuid, ScoreBlob> blobs) {
  scoreBlobs_ = std::move(blobs);
}

void RigServer::sendSong(const std::vector<OSCPeer>& to) {
  if (to.empty()) return;
  for (const auto& p : to) {
    if (song_ && songBlob_)
      sendChunks(RigProtocol::songBlobLane, std::nullopt, p);
    else
      send(OSCMessage(RigProtocol::song, {OSCValue::nil()}), p);
  }
  count(&Counters::stateMessagesSent);
}

void RigServer::sendSetlist(const std::vector<OSCPeer>& to) {
  if (to.empty()) return;
  for (const auto& p : to) {
    if (setlist_ && setlistBlob_)
      sendChunks(RigProtocol::setlistBlobLane, std::nullopt, p);
    else
      send(OSCMessage(RigProtocol::setlist, {OSCValue::nil()}), p);
  }
  count(&Counters::stateMessagesSent);
}

void RigServer::sendUpcoming(const std::vector<OSCPeer>& to) {
  if (to.empty() || !upcoming_ || !upcomingBlob_) return;
  for (const auto& p : to) sendChunks(RigProtocol::upcomingSongBlobLane, std::nullopt, p);
  count(&Counters::stateMessagesSent);
}

void RigServer::sendMessage(const std::vector<OSCPeer>& to) {
  if (!message_ || to.empty()) return;
  const OSCMessage m(RigProtocol::message,
                     {message_->text, message_->target ? message_->target->string() : "",
                      int32_t(message_->sequence)});
  for (const auto& p : to) send(m, p);
  count(&Counters::messagesSent);
}

const ScoreBlob* RigServer::blob(const Uuid& lane) const {
  if (lane == RigProtocol::songBlobLane) return songBlob_ ? &*songBlob_ : nullptr;
  if (lane == RigProtocol::setlistBlobLane) return setlistBlob_ ? &*setlistBlob_ : nullptr;
  if (lane == RigProtocol::upcomingSongBlobLane) return upcomingBlob_ ? &*upcomingBlob_ : nullptr;
  auto it = scoreBlobs_.find(lane);
  return it == scoreBlobs_.end() ? nullptr : &it->second;
}

void RigServer::sendChunks(const Uuid& lane, const std::optional<std::vector<int64_t>>& indices,
                           const OSCPeer& to) {
  const ScoreBlob* b = blob(lane);
  if (!b) return;
  std::vector<int64_t> list;
  if (indices) {
    for (int64_t i : *indices)
      if (i >= 0 && i < int64_t(b->count())) list.push_back(i);
  } else {
    for (size_t i = 0; i < b->count(); ++i) list.push_back(int64_t(i));
  }
  const bool isScore = scoreBlobs_.count(lane) > 0;
  for (int64_t i : list) {
    if (isScore) count(&Counters::scoreChunksAnswered);
    send(b->message(lane, size_t(i)), to);
    if (lane == RigProtocol::songBlobLane)
      count(&Counters::songChunksSent);
    else if (lane == RigProtocol::setlistBlobLane)
      count(&Counters::setlistChunksSent);
    else if (lane == RigProtocol::upcomingSongBlobLane)
      count(&Counters::upcomingChunksSent);
    else
      count(&Counters::scoreChunksSent);
  }
}

void RigServer::count(int64_t Counters::*counter) {
  Counters next = *counters_;
  ++(next.*counter);
  counters_.set(next);
}

void RigServer::publishSatellites() {
  satellitesPublished_.setIfChanged(satellites_);
}

}  // namespace tavrin
