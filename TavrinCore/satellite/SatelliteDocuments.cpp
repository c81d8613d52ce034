// The satellite client's documents: requests driven by the rig clock, the
// song, upcoming-song and setlist blobs, and the score lanes with their
// paced, loss-aware request rounds and the score cache.
#include <algorithm>

#include "TavrinCore/platform/Base64.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/rig/wire/RigProtocol.h"
#include "TavrinCore/satellite/SatelliteClient.h"
#include "TavrinCore/satellite/Texts.h"

namespace tavrin {
namespace {

namespace T = SatelliteTexts;

template <typename Doc>
std::optional<Doc> decodeAssembly(const ScoreAssembly& assembly) {
  try {
    const json::Value value = json::parse(assembly.data());
    return Doc::decode(json::Reader(value));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<ScoreDocument> decodeScoreDocument(const ScoreAssembly& assembly) {
  try {
    const json::Value value = json::parse(assembly.data());
    const json::Reader r(value);
    r.expectObject();
    ScoreDocument doc;
    for (const auto& m : r.array("measures")) {
      ScoreMeasureInfo info;
      if (m.isObject()) {
        if (auto n = m.lenientString("number"))
          info.number = *n;
        else if (auto k = m.lenientInteger("number"))
          info.number = std::to_string(*k);
        info.lengthTicks = m.lenientInteger("lengthTicks").value_or(0);
      }
      doc.measures.push_back(std::move(info));
    }
    return doc;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<SatellitePDFScore> decodePDF(const ScoreAssembly& assembly) {
  try {
    const json::Value value = json::parse(assembly.data());
    return SatellitePDFScore::decode(json::Reader(value));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

OSCMessage scoreRequest(const Uuid& lane, const std::vector<int64_t>& indices, size_t from,
                        size_t to) {
  OSCMessage m(RigProtocol::get, {OSCValue("score"), OSCValue(lane.string())});
  m.arguments.reserve(2 + (to - from));
  for (size_t i = from; i < to; ++i) m.arguments.emplace_back(static_cast<int32_t>(indices[i]));
  return m;
}

}  // namespace

SatellitePDFScore SatellitePDFScore::decode(const json::Reader& r) {
  r.expectObject();
  SatellitePDFScore out;
  const json::Reader map = r.object("map");
  out.map = map.raw();
  if (auto pages = map.optArray("pages")) out.pages = static_cast<int64_t>(pages->size());
  auto systems = map.optArray("systems");
  if (!systems || systems->empty()) {
    out.firstBarNumber = 1;
  } else {
    auto firstBars = (*systems)[0].isObject() ? (*systems)[0].optArray("bars") : std::nullopt;
    out.firstBarNumber = 0;
    if (firstBars && !firstBars->empty() && (*firstBars)[0].isObject())
      out.firstBarNumber = (*firstBars)[0].lenientInteger("number").value_or(0);
    for (auto s = systems->rbegin(); s != systems->rend(); ++s) {
      auto bars = s->isObject() ? s->optArray("bars") : std::nullopt;
      if (bars && !bars->empty() && bars->back().isObject()) {
        out.lastBarNumber = bars->back().lenientInteger("number").value_or(0);
        break;
      }
    }
  }
  if (auto data = r.optString("data")) {
    auto bytes = base64::decode(*data);
    if (!bytes) throw Error("SatellitePDFScore: \"data\" is not Base64");
    out.data = std::move(*bytes);
  }
  return out;
}

// MARK: clock-driven requests

void SatelliteClient::request(const std::string& what) {
  ++requestsSent;
  if (transport_) transport_->send(OSCPacket(OSCMessage(RigProtocol::get, {OSCValue(what)})));
}

void SatelliteClient::askForBlob(const std::optional<ScoreAssembly>& assembly, const Uuid& lane,
                                 const char* whole) {
  if (assembly && !assembly->isComplete()) {
    auto missing = assembly->missing();
    const size_t n = std::min<size_t>(
        missing.size(), static_cast<size_t>(std::max<int64_t>(1, scoreChunksPerRequest)));
    ++requestsSent;
    if (transport_) transport_->send(OSCPacket(scoreRequest(lane, missing, 0, n)));
  } else {
    request(whole);
  }
}

void SatelliteClient::followRevisions(const RigClock& n, int64_t nowNs) {
  requestScores(nowNs, false);
  if (nowNs - lastRequestNs_ <= 500'000'000) return;
  bool requested = false;
  if (n.songRevision != 0 && (!song || song->revision != n.songRevision)) {
    askForBlob(songAssembly_, RigProtocol::songBlobLane, "song");
    requested = true;
  }
  if (n.upcomingRevision != 0) {
    if (!upcomingSong || upcomingSong->revision != n.upcomingRevision) {
      askForBlob(upcomingAssembly_, RigProtocol::upcomingSongBlobLane, "upcoming");
      requested = true;
    }
  } else {
    if (upcomingSong) {
      upcomingSong.reset();
      pruneScores();
    }
    upcomingAssembly_.reset();
  }
  if (n.setlistRevision != 0 && (!setlist || setlist->revision != n.setlistRevision)) {
    askForBlob(setlistAssembly_, RigProtocol::setlistBlobLane, "setlist");
    requested = true;
  }
  if (n.messageSequence != 0) {
    if (!message || message->sequence != n.messageSequence) {
      request("message");
      requested = true;
    }
  } else if (message) {
    message.reset();
  }
  if (requested) lastRequestNs_ = nowNs;
}

void SatelliteClient::promoteUpcoming(const RigClock& n) {
  if (!upcomingSong || upcomingSong->index < 0 || upcomingSong->index != n.songIndex) return;
  if (song && song->index == upcomingSong->index) return;
  log(std::string(T::upcomingIsNow) + upcomingSong->name + T::isTheSongNow +
      std::to_string(static_cast<int64_t>(upcomingSong->index) + 1) + T::closeParen);
  previousSong = std::move(song);
  song = std::move(upcomingSong);
  upcomingSong.reset();
  upcomingAssembly_.reset();
  songAssembly_.reset();
  songProgress.reset();
  pruneScores();
}

void SatelliteClient::adoptSong(RigSong s, int64_t nowNs) {
  if (song && !(song->id == s.id && song->index == s.index)) previousSong = song;
  if (upcomingSong && upcomingSong->id == s.id && upcomingSong->index == s.index) {
    upcomingSong.reset();
    upcomingAssembly_.reset();
  }
  song = std::move(s);
  songAssembly_.reset();
  songProgress.reset();
  pruneScores();
  requestScores(nowNs, true);
}

void SatelliteClient::adoptSetlist(RigSetlistInfo info) {
  setlist = std::move(info);
  setlistAssembly_.reset();
  setlistProgress.reset();
  if (displayAcked_) setlistSinceDisplayAck_ = true;
  reconcileOwnDisplay();
}

bool SatelliteClient::takeChunk(std::optional<ScoreAssembly>& assembly, const ScoreChunk& chunk) {
  if (!assembly || assembly->hash != chunk.hash) {
    assembly.emplace(chunk);
    return true;
  }
  return assembly->add(chunk);
}

void SatelliteClient::acceptChunk(const ScoreChunk& chunk) {
  if (chunk.lane == RigProtocol::songBlobLane) {
    takeChunk(songAssembly_, chunk);
    songProgress = BlobProgress{songAssembly_->received(), songAssembly_->count};
    if (!songAssembly_->isComplete()) return;
    if (auto s = decodeAssembly<RigSong>(*songAssembly_)) {
      log(std::string(T::songQuote) + s->name + T::assembled +
          std::to_string(songAssembly_->count) + T::chunksRevision + std::to_string(s->revision));
      adoptSong(std::move(*s), hostClock_.nowNanos());
    } else {
      log(T::songFailed);
      songAssembly_.reset();
      songProgress.reset();
    }
  } else if (chunk.lane == RigProtocol::upcomingSongBlobLane) {
    takeChunk(upcomingAssembly_, chunk);
    if (!upcomingAssembly_->isComplete()) return;
    auto s = decodeAssembly<RigSong>(*upcomingAssembly_);
    if (!s) {
      upcomingAssembly_.reset();
      return;
    }
    log(std::string(T::upcomingQuote) + s->name + T::assembled +
        std::to_string(upcomingAssembly_->count) + T::chunksRevision + std::to_string(s->revision));
    upcomingAssembly_.reset();
    if (song && song->id == s->id && song->index == s->index) return;
    upcomingSong = std::move(*s);
    pruneScores();
    requestScores(hostClock_.nowNanos(), true);
  } else if (chunk.lane == RigProtocol::setlistBlobLane) {
    takeChunk(setlistAssembly_, chunk);
    setlistProgress = BlobProgress{setlistAssembly_->received(), setlistAssembly_->count};
    if (!setlistAssembly_->isComplete()) return;
    if (auto info = decodeAssembly<RigSetlistInfo>(*setlistAssembly_)) {
      log(std::string(T::setlistQuote) + info->name + T::assembled +
          std::to_string(setlistAssembly_->count) + T::chunksRevision +
          std::to_string(info->revision) + T::commaSpace + std::to_string(info->players.size()) +
          T::players);
      adoptSetlist(std::move(*info));
    } else {
      log(T::setlistFailed);
      setlistAssembly_.reset();
      setlistProgress.reset();
    }
  } else {
    acceptScoreChunk(chunk);
  }
}

// MARK: score lanes

bool SatelliteClient::roomForAssembly(int64_t count, int64_t replacing) const {
  int64_t held = 0;
  for (const auto* a : {&songAssembly_, &upcomingAssembly_, &setlistAssembly_})
    if (*a) held += (*a)->count;
  for (const auto& [lane, a] : assemblies_) held += a.count;
  for (const auto& [lane, a] : marksAssemblies_) held += a.count;
  return held - replacing + count <= kMaxAssemblySlots;
}

const ScoreDocument* SatelliteClient::score(const Uuid& laneID) const {
  auto it = scores.find(laneID);
  return it == scores.end() ? nullptr : &it->second;
}

const SatellitePDFScore* SatelliteClient::pdf(const Uuid& laneID) const {
  auto it = pdfScores.find(laneID);
  return it == pdfScores.end() ? nullptr : &it->second;
}

std::vector<RigScoreLane> SatelliteClient::wantedScoreLanes() const {
  std::vector<RigScoreLane> out;
  if (!wantsScores) return out;
  std::set<Uuid> seen;
  for (const auto* s : {&song, &upcomingSong, &previousSong}) {
    if (!*s) continue;
    for (const auto& l : (*s)->scoreLanes)
      if (seen.insert(l.lane.id).second) out.push_back(l);
  }
  return out;
}

void SatelliteClient::requestScores(int64_t nowNs, bool force) {
  const auto wanted = wantedScoreLanes();
  bool inProgress = false;
  for (const auto& l : wanted) {
    if (l.hash == 0) continue;
    auto held = scoreHashes.find(l.lane.id);
    if (held != scoreHashes.end() && held->second == l.hash) continue;
    auto a = assemblies_.find(l.lane.id);
    if (a != assemblies_.end()) {
      if (a->second.hash == l.hash && !a->second.isComplete()) inProgress = true;
    } else if (askedWhole_.count(l.lane.id)) {
      inProgress = true;
    }
  }
  const int64_t interval =
      inProgress ? scoreRetryIntervalsNs[static_cast<size_t>(std::min<int64_t>(scoreRetryStep_, 3))]
                 : 500'000'000;
  if (!song) return;
  if (!force) {
    if (nowNs - lastScoreRequestNs_ <= interval) return;
    if (nowNs - lastScoreChunkNs_ <= 60'000'000) return;
  }
  bool asked = false, lossy = false;
  for (const auto& l : wanted) {
    const Uuid& id = l.lane.id;
    if (l.hash == 0) continue;
    auto held = scoreHashes.find(id);
    if (held != scoreHashes.end() && held->second == l.hash) continue;
    if (auto cached = scoreCache_.find(l.hash); cached != scoreCache_.end()) {
      if (cached->second.document)
        scores[id] = *cached->second.document;
      else if (cached->second.pdf)
        pdfScores[id] = *cached->second.pdf;
      else
        continue;
      scoreHashes[id] = l.hash;
      assemblies_.erase(id);
      scoreProgress.erase(id);
      log(std::string(T::scoreQuote) + l.lane.name + T::fromCache + std::to_string(l.hash) +
          T::closeParen);
      continue;
    }
    if (auto a = assemblies_.find(id); a != assemblies_.end() && a->second.hash == l.hash) {
      auto missing = a->second.missing();
      if (missing.empty()) continue;
      askMissing(l, missing, lossy);
      asked = true;
      continue;
    }
    if (askedWhole_.count(id) && l.chunkCount >= 1) {
      std::vector<int64_t> all(static_cast<size_t>(l.chunkCount));
      for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int64_t>(i);
      askMissing(l, all, lossy);
      asked = true;
      continue;
    }
    ++requestsSent;
    if (transport_)
      transport_->send(
          OSCPacket(OSCMessage(RigProtocol::get, {OSCValue("score"), OSCValue(id.string())})));
    askedWhole_.insert(id);
    std::vector<int64_t> all(static_cast<size_t>(std::max<int64_t>(0, l.chunkCount)));
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int64_t>(i);
    lastRoundAsked_[id] = std::move(all);
    asked = true;
  }
  if (asked) {
    lastScoreRequestNs_ = nowNs;
    if (!force && lossy) ++scoreRetryStep_;
  }
}

void SatelliteClient::askMissing(const RigScoreLane& lane, const std::vector<int64_t>& missing,
                                 bool& lossy) {
  const Uuid& id = lane.lane.id;
  const auto previous = lastRoundAsked_.find(id);
  int64_t n = std::max<int64_t>(1, scoreRequestsPerRound);
  if (previous != lastRoundAsked_.end() && !previous->second.empty()) {
    // Both lists are ascending: count what the last round asked and never got.
    size_t still = 0;
    auto m = missing.begin();
    for (int64_t i : previous->second) {
      while (m != missing.end() && *m < i) ++m;
      if (m != missing.end() && *m == i) ++still;
    }
    if (still * 2 > previous->second.size()) {
      n = scoreRequestsPerRound >= 2 ? 2 : 1;
      lossy = true;
    }
  }
  const size_t per = static_cast<size_t>(std::max<int64_t>(1, scoreChunksPerRequest));
  std::vector<int64_t> round;
  for (int64_t r = 0; r < n; ++r) {
    const size_t from = static_cast<size_t>(r) * per;
    if (from >= missing.size()) break;
    const size_t to = std::min(missing.size(), from + per);
    ++requestsSent;
    if (transport_) transport_->send(OSCPacket(scoreRequest(id, missing, from, to)));
    round.insert(round.end(), missing.begin() + static_cast<std::ptrdiff_t>(from),
                 missing.begin() + static_cast<std::ptrdiff_t>(to));
  }
  lastRoundAsked_[id] = std::move(round);
}

void SatelliteClient::acceptScoreChunk(const ScoreChunk& chunk) {
  // The first lane of that id among the held songs, as wantedScoreLanes()
  // orders them, without copying the list for every chunk.
  const RigScoreLane* lane = nullptr;
  if (wantsScores)
    for (const auto* held : {&song, &upcomingSong, &previousSong})
      if (*held && !lane) lane = (*held)->scoreLane(chunk.lane);
  if (!lane || lane->hash != chunk.hash) return;
  if (auto held = scoreHashes.find(chunk.lane);
      held != scoreHashes.end() && held->second == chunk.hash)
    return;
  // The rig announced the blob's chunk count with its hash: a chunk that
  // claims another count is not of that blob.
  if (lane->chunkCount >= 1 && chunk.count != lane->chunkCount) return;
  lastScoreChunkNs_ = hostClock_.nowNanos();
  auto it = assemblies_.find(chunk.lane);
  if (it == assemblies_.end() || it->second.hash != chunk.hash) {
    if (!roomForAssembly(chunk.count, it == assemblies_.end() ? 0 : it->second.count)) return;
    it = assemblies_.insert_or_assign(chunk.lane, ScoreAssembly(chunk)).first;
  } else if (!it->second.add(chunk)) {
    return;
  }
  ScoreAssembly& a = it->second;
  scoreProgress[chunk.lane] = BlobProgress{a.received(), a.count};
  if (!a.isComplete()) return;
  const ScoreAssembly done = std::move(a);
  assemblies_.erase(it);
  scoreProgress.erase(chunk.lane);
  scoreRetryStep_ = 0;
  lastRoundAsked_.erase(chunk.lane);
  askedWhole_.erase(chunk.lane);
  const std::string& name = lane->lane.name;
  if (lane->kind == RigScoreLane::Kind::pdf) {
    auto bundle = decodePDF(done);
    if (!bundle) {
      log(std::string(T::pdfQuote) + name + T::failedToDecode);
      return;
    }
    log(std::string(T::pdfQuote) + name + T::assembled + std::to_string(done.count) +
        T::chunksComma + std::to_string(bundle->pages) + T::pagesBars +
        std::to_string(bundle->firstBarNumber) + T::barDash +
        std::to_string(bundle->lastBarNumber));
    pdfScores[chunk.lane] = *bundle;
    scoreHashes[chunk.lane] = chunk.hash;
    cacheScore(chunk.hash, std::nullopt, std::move(*bundle));
  } else {
    auto doc = decodeScoreDocument(done);
    if (!doc) {
      log(std::string(T::scoreQuote) + name + T::failedToDecode);
      return;
    }
    log(std::string(T::scoreQuote) + name + T::assembled + std::to_string(done.count) +
        T::chunksComma + std::to_string(doc->measures.size()) + T::measures);
    scores[chunk.lane] = *doc;
    scoreHashes[chunk.lane] = chunk.hash;
    cacheScore(chunk.hash, std::move(*doc), std::nullopt);
  }
}

void SatelliteClient::pruneScores() {
  std::map<Uuid, uint32_t> wanted;
  for (const auto& l : wantedScoreLanes()) wanted[l.lane.id] = l.hash;
  auto notWanted = [&](const auto& kv) { return !wanted.count(kv.first); };
  std::erase_if(scores, [&](const auto& kv) {
    if (!notWanted(kv)) return false;
    scoreHashes.erase(kv.first);
    return true;
  });
  std::erase_if(pdfScores, [&](const auto& kv) {
    if (!notWanted(kv)) return false;
    scoreHashes.erase(kv.first);
    return true;
  });
  std::erase_if(assemblies_, [&](const auto& kv) {
    if (!notWanted(kv)) return false;
    scoreProgress.erase(kv.first);
    return true;
  });
  for (const auto& [id, hash] : wanted) {
    auto held = scoreHashes.find(id);
    if (held == scoreHashes.end() || held->second == hash) continue;
    scores.erase(id);
    pdfScores.erase(id);
    scoreHashes.erase(held);
  }
}

void SatelliteClient::cacheScore(uint32_t hash, std::optional<ScoreDocument> document,
                                 std::optional<SatellitePDFScore> pdf) {
  if (hash == 0) return;
  if (!scoreCache_.count(hash)) scoreCacheOrder_.push_back(hash);
  scoreCache_[hash] = CachedScore{std::move(document), std::move(pdf)};
  const size_t limit = scoreCacheSize <= 0 ? 1 : static_cast<size_t>(scoreCacheSize);
  while (scoreCacheOrder_.size() > limit) {
    scoreCache_.erase(scoreCacheOrder_.front());
    scoreCacheOrder_.pop_front();
  }
}

}  // namespace tavrin
