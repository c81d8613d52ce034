// The satellite client's player: its own display settings, the marks
// exchange with the rig and the passphrase proof.
#include <algorithm>
#include <cmath>

#include "TavrinCore/rig/wire/RigAuth.h"
#include "TavrinCore/rig/wire/RigProtocol.h"
#include "TavrinCore/satellite/SatelliteClient.h"

namespace tavrin {
namespace {

double clampScale(double x) {
  return std::isfinite(x) ? std::clamp(x, 0.5, 2.0) : 1.0;
}

int32_t permille(double x) {
  if (!std::isfinite(x)) return 1000;
  if (x <= 0.5) return 500;
  return static_cast<int32_t>(std::round(std::min(x, 2.0) * 1000));
}

double quantised(double x) {
  return clampScale(std::round(x * 100) / 100);
}

int32_t clampLead(int64_t ms) {
  return static_cast<int32_t>(std::clamp<int64_t>(ms, 0, 500));
}

int64_t wholeNs(double seconds) {
  const double ns = seconds * 1e9;
  if (!(ns > -9.2e18)) return INT64_MIN;
  if (!(ns < 9.2e18)) return INT64_MAX;
  return static_cast<int64_t>(ns);
}

}  // namespace

std::string ScoreLanePick::wireText() const {
  return entry.string() + "=" + (lane ? lane->string() : std::string());
}

std::optional<ScoreLanePick> ScoreLanePick::fromWireText(const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos) return std::nullopt;
  auto entry = Uuid::parse(text.substr(0, eq));
  if (!entry) return std::nullopt;
  const std::string rest = text.substr(eq + 1);
  if (rest.empty()) return ScoreLanePick{*entry, std::nullopt};
  auto lane = Uuid::parse(rest);
  if (!lane) return std::nullopt;
  return ScoreLanePick{*entry, lane};
}

// MARK: own display settings

const Player* SatelliteClient::rigPlayer() const {
  if (!playerID_ || !setlist) return nullptr;
  for (const auto& p : setlist->players)
    if (p.id == *playerID_) return &p;
  return nullptr;
}

double SatelliteClient::effectiveScale() const {
  if (ownDisplayScale) return *ownDisplayScale;
  if (const Player* p = rigPlayer())
    if (auto s = RigPlayerReading::scale(*p)) return *s;
  return 1.0;
}

std::optional<std::string> SatelliteClient::effectiveLook() const {
  if (ownDisplayLook) return ownDisplayLook;
  if (const Player* p = rigPlayer()) return RigPlayerReading::look(*p);
  return std::nullopt;
}

int32_t SatelliteClient::effectiveLead() const {
  if (ownDisplayLead) return *ownDisplayLead;
  if (const Player* p = rigPlayer()) return RigPlayerReading::lead(*p);
  return 0;
}

std::optional<Uuid> SatelliteClient::effectiveScoreLane(const Uuid& entry) const {
  if (ownScoreLane && ownScoreLane->entry == entry) return ownScoreLane->lane;
  if (const Player* p = rigPlayer()) return RigPlayerReading::songScoreLane(*p, entry);
  return std::nullopt;
}

void SatelliteClient::makeDisplayUpdate(double scale, std::optional<std::string> look,
                                        std::optional<int32_t> lead,
                                        std::optional<ScoreLanePick> pick) {
  // Wraps from the largest signed 32-bit value to the smallest.
  displaySequence_ = static_cast<int32_t>(static_cast<uint32_t>(displaySequence_) + 1u);
  RigDisplayUpdate u;
  u.playerID = *playerID_;
  u.permille = permille(scale);
  u.sequence = displaySequence_;
  u.look = std::move(look);
  if (lead) u.leadMs = clampLead(*lead);
  if (pick) u.scoreLane = pick->wireText();
  pendingDisplay = std::move(u);
}

void SatelliteClient::setDisplayScale(double scale) {
  if (!playerID_) return;
  const double q = quantised(scale);
  if (pendingDisplay && pendingDisplay->permille == permille(q) && ownDisplayScale) return;
  makeDisplayUpdate(q, ownDisplayLook, ownDisplayLead, ownScoreLane);
  ownDisplayScale = q;
  displayAcked_ = setlistSinceDisplayAck_ = false;
  displaySentNs_ = 0;
  sendPendingDisplay(hostClock_.nowNanos());
}

void SatelliteClient::setDisplayLook(const std::string& look) {
  if (!playerID_) return;
  auto current = effectiveLook();
  if (current && *current == look) return;
  makeDisplayUpdate(effectiveScale(), look, ownDisplayLead, ownScoreLane);
  ownDisplayLook = look;
  displayAcked_ = setlistSinceDisplayAck_ = false;
  displaySentNs_ = 0;
  sendPendingDisplay(hostClock_.nowNanos());
}

void SatelliteClient::setDisplayLead(int64_t leadMs) {
  if (!playerID_) return;
  const int32_t lead = clampLead(leadMs);
  if (lead == effectiveLead()) return;
  makeDisplayUpdate(effectiveScale(), ownDisplayLook, lead, ownScoreLane);
  ownDisplayLead = lead;
  displayAcked_ = setlistSinceDisplayAck_ = false;
  displaySentNs_ = 0;
  sendPendingDisplay(hostClock_.nowNanos());
}

void SatelliteClient::setScoreLane(const std::optional<Uuid>& lane, const Uuid& entry) {
  if (!playerID_) return;
  if (lane == effectiveScoreLane(entry)) return;
  ScoreLanePick pick{entry, lane};
  makeDisplayUpdate(effectiveScale(), ownDisplayLook, ownDisplayLead, pick);
  ownScoreLane = pick;
  displayAcked_ = setlistSinceDisplayAck_ = false;
  displaySentNs_ = 0;
  sendPendingDisplay(hostClock_.nowNanos());
}

Player SatelliteClient::ownPlayer(const Player& player) const {
  if (!ownScoreLane || !playerID_ || player.id != *playerID_) return player;
  Player out = player;
  json::Value& lanes = out.fields["songScoreLanes"];
  if (!lanes.is_object()) lanes = json::Value::object();
  const std::string key = ownScoreLane->entry.string();
  if (ownScoreLane->lane)
    lanes[key] = ownScoreLane->lane->string();
  else
    lanes.erase(key);
  return out;
}

void SatelliteClient::sendPendingDisplay(int64_t nowNs) {
  if (!welcomed_ || !pendingDisplay) return;
  const bool due = displaySentNs_ != 0
                       ? nowNs - displaySentNs_ >= wholeNs(displayResendSeconds)
                       : nowNs - lastDisplayWireNs_ >= wholeNs(displaySendIntervalSeconds);
  if (!due) return;
  displaySentNs_ = lastDisplayWireNs_ = nowNs;
  if (transport_)
    transport_->send(OSCPacket(pendingDisplay->oscMessage(RigProtocol::playerDisplay)));
}

void SatelliteClient::acceptDisplayAck(const OSCMessage& m) {
  auto read = RigDisplayUpdate::parse(m);
  if (!read || !pendingDisplay || !(*read == *pendingDisplay)) return;
  pendingDisplay.reset();
  displaySentNs_ = 0;
  displayAcked_ = true;
  setlistSinceDisplayAck_ = false;
  ++displayUpdatesAcked;
  reconcileOwnDisplay();
}

void SatelliteClient::reconcileOwnDisplay() {
  if (!displayAcked_ || pendingDisplay) return;
  if (!ownDisplayScale && !ownDisplayLook && !ownDisplayLead && !ownScoreLane) return;
  bool clear = setlistSinceDisplayAck_;
  if (!clear) {
    if (const Player* p = rigPlayer()) {
      clear = true;
      if (ownDisplayScale &&
          permille(RigPlayerReading::scale(*p).value_or(1.0)) != permille(*ownDisplayScale))
        clear = false;
      else if (ownDisplayLook && RigPlayerReading::look(*p) != ownDisplayLook)
        clear = false;
      else if (ownDisplayLead && RigPlayerReading::lead(*p) != *ownDisplayLead)
        clear = false;
      else if (ownScoreLane &&
               RigPlayerReading::songScoreLane(*p, ownScoreLane->entry) != ownScoreLane->lane)
        clear = false;
    }
  }
  if (!clear) return;
  ownDisplayScale.reset();
  ownDisplayLook.reset();
  ownDisplayLead.reset();
  ownScoreLane.reset();
}

// MARK: player and marks

void SatelliteClient::setPlayerID(const std::optional<Uuid>& player) {
  if (player == playerID_) return;
  playerID_ = player;
  marks.clear();
  marksIndex.clear();
  marksHashes.clear();
  marksAssemblies_.clear();
  pendingMarks.clear();
  pendingSentNs_.clear();
  pendingDisplay.reset();
  ownDisplayScale.reset();
  ownDisplayLook.reset();
  ownDisplayLead.reset();
  ownScoreLane.reset();
  if (welcomed_) sendPlayer();
}

void SatelliteClient::sendPlayer() {
  if (transport_)
    transport_->send(OSCPacket(OSCMessage(
        RigProtocol::player, {OSCValue(playerID_ ? playerID_->string() : std::string())})));
}

void SatelliteClient::marksUpkeep(int64_t nowNs) {
  if (!welcomed_) return;
  const int64_t resend = wholeNs(marksResendSeconds);
  for (const auto& [lane, blob] : pendingMarks) {
    auto sent = pendingSentNs_.find(lane);
    const int64_t last = sent == pendingSentNs_.end() ? 0 : sent->second;
    if (nowNs - last > resend) sendPendingMarks(lane, nowNs);
  }
  if (nowNs - lastMarksRequestNs <= 500'000'000) return;
  for (const auto& [lane, hash] : marksIndex) {
    auto held = marksHashes.find(lane);
    if (held != marksHashes.end() && held->second == hash) continue;
    OSCMessage m(RigProtocol::get, {OSCValue("marks"), OSCValue(lane.string())});
    auto a = marksAssemblies_.find(lane);
    if (a != marksAssemblies_.end() && a->second.hash == hash && !a->second.isComplete())
      for (int64_t i : a->second.missing()) m.arguments.emplace_back(static_cast<int32_t>(i));
    ++requestsSent;
    if (transport_) transport_->send(OSCPacket(m));
    lastMarksRequestNs = nowNs;
  }
}

void SatelliteClient::acceptMarksChunk(const ScoreChunk& chunk) {
  auto want = marksIndex.find(chunk.lane);
  if (want == marksIndex.end() || want->second != chunk.hash) return;
  if (auto held = marksHashes.find(chunk.lane);
      held != marksHashes.end() && held->second == chunk.hash)
    return;
  auto it = marksAssemblies_.find(chunk.lane);
  if (it == marksAssemblies_.end() || it->second.hash != chunk.hash) {
    if (!roomForAssembly(chunk.count, it == marksAssemblies_.end() ? 0 : it->second.count)) return;
    it = marksAssemblies_.insert_or_assign(chunk.lane, ScoreAssembly(chunk)).first;
  } else {
    it->second.add(chunk);
  }
  ++marksChunksReceived;
  if (!it->second.isComplete()) return;
  const ScoreAssembly done = std::move(it->second);
  marksAssemblies_.erase(it);
  RigMarks read;
  try {
    read.json = json::parse(done.data());
    json::Reader r(read.json);
    auto player = Uuid::parse(r.string("playerID"));
    auto lane = Uuid::parse(r.string("laneID"));
    if (!player || !lane) return;
    read.playerID = *player;
    read.laneID = *lane;
  } catch (const std::exception&) {
    return;
  }
  if (!playerID_ || read.playerID != *playerID_) return;
  marksHashes[chunk.lane] = chunk.hash;
  marks[chunk.lane] = read;
  if (onMarks) onMarks(chunk.lane, read);
}

void SatelliteClient::putMarks(const RigMarks& m) {
  if (!playerID_ || m.playerID != *playerID_) return;
  ScoreBlob blob;
  try {
    json::Value value = m.json;
    if (!value.is_object()) return;
    value["playerID"] = m.playerID.string();
    value["laneID"] = m.laneID.string();
    blob = ScoreBlob::fromJson(value.dump());
  } catch (const std::exception&) {
    return;
  }
  pendingMarks[m.laneID] = std::move(blob);
  sendPendingMarks(m.laneID, hostClock_.nowNanos());
}

void SatelliteClient::sendPendingMarks(const Uuid& lane, int64_t nowNs) {
  auto it = pendingMarks.find(lane);
  if (!welcomed_ || it == pendingMarks.end()) return;
  pendingSentNs_[lane] = nowNs;
  if (!transport_) return;
  for (size_t i = 0; i < it->second.count(); ++i)
    transport_->send(OSCPacket(it->second.message(lane, i, RigProtocol::marksPut)));
}

// MARK: passphrase proof

void SatelliteClient::authenticate() {
  if (!welcomed_ || nonce.empty() || passphrase_.empty() || !transport_) return;
  transport_->send(
      OSCPacket(OSCMessage(RigProtocol::auth, {OSCValue(RigAuth::proof(nonce, passphrase_))})));
}

void SatelliteClient::setPassphrase(const std::string& p) {
  const bool changed = p != passphrase_;
  passphrase_ = p;
  if (changed && welcomed_) authenticate();
}

}  // namespace tavrin
