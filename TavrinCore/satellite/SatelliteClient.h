#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TavrinCore/osc/OSCPacket.h"
#include "TavrinCore/osc/OSCUDPClient.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/rig/RigServer.h"
#include "TavrinCore/rig/wire/RigClock.h"
#include "TavrinCore/rig/wire/RigPosition.h"
#include "TavrinCore/rig/wire/RigSetlistInfo.h"
#include "TavrinCore/rig/wire/RigSong.h"
#include "TavrinCore/satellite/ClockOffsetEstimator.h"
#include "TavrinCore/satellite/RigPlayerReading.h"
#include "TavrinCore/scores/ScoreDocument.h"

namespace tavrin {

// A PDF part as a score lane's blob carries it: its page map and the PDF.
struct SatellitePDFScore {
  json::Value map;
  std::string data;
  int64_t pages = 0;
  int64_t firstBarNumber = 1;
  int64_t lastBarNumber = 0;

  // Reads {"map": {"pages": [...], "systems": [{"bars": [{"number": n}]}]},
  // "data": Base64}; throws the reader's errors.
  static SatellitePDFScore decode(const json::Reader& reader);
  bool operator==(const SatellitePDFScore&) const = default;
};

// The score lane a satellite picked for one setlist entry (no lane: none).
struct ScoreLanePick {
  Uuid entry;
  std::optional<Uuid> lane;
  // Entry text, "=", lane text (nothing when there is no lane).
  std::string wireText() const;
  static std::optional<ScoreLanePick> fromWireText(const std::string& text);
  bool operator==(const ScoreLanePick&) const = default;
};

// Where a rig lives, as browsing resolves it.
struct RigEndpoint {
  std::string host;
  uint16_t port = 0;
  // "host:port"; an IPv6 host in brackets.
  std::string text() const;
};

// (received, total) chunks of a blob being assembled.
struct BlobProgress {
  int64_t received = 0;
  int64_t total = 0;
  bool operator==(const BlobProgress&) const = default;
};

// A satellite screen's one link to the rig: joins it, keeps the link alive,
// follows the rig clock and turns it into a position on this host's clock.
// Main thread only; the transport hands its packets over through MainQueue.
class SatelliteClient {
 public:
  struct State {
    enum class Kind { idle, connecting, waitingForRig, connected, failed };
    Kind kind = Kind::idle;
    std::string text;  // the rig name when connected, the failure when failed

    static State idle() { return {Kind::idle, {}}; }
    static State connecting() { return {Kind::connecting, {}}; }
    static State waitingForRig() { return {Kind::waitingForRig, {}}; }
    static State connected(std::string rigName) { return {Kind::connected, std::move(rigName)}; }
    static State failed(std::string text) { return {Kind::failed, std::move(text)}; }
    std::string label() const;
    bool operator==(const State& o) const {
      if (kind != o.kind) return false;
      return (kind == Kind::connected || kind == Kind::failed) ? text == o.text : true;
    }
  };

  static constexpr int64_t maxAnnounceLeadNs = 500'000'000;
  // Chunk slots all assemblies may hold together (a 2 MB part needs about
  // 1,700): each chunk's count sizes an assembly, so a hostile rig could
  // otherwise make the client reserve gigabytes of empty slots.
  static constexpr int64_t kMaxAssemblySlots = 1 << 18;

  SatelliteClient(std::string name, MainQueue& mainQueue,
                  const HostClock& clock = SystemHostClock::shared());
  ~SatelliteClient();
  SatelliteClient(const SatelliteClient&) = delete;
  SatelliteClient& operator=(const SatelliteClient&) = delete;

  void connect(const std::string& host, uint16_t port);
  // A rig found by browsing; the description is the given text, else the
  // endpoint's own text.
  void connect(const RigEndpoint& endpoint, std::optional<std::string> description = {});
  void disconnect();
  // Drops the link without telling the rig.
  void disconnectSilently();
  void reconnect();
  bool isConnected() const { return state.kind == State::Kind::connected; }
  bool canControl() const { return isConnected() && (!authRequired || isAuthenticated); }
  void send(const RemoteAction& action);
  void request(const std::string& what);

  // Incoming rig traffic, with the host time the datagram arrived.
  void handlePacket(const OSCPacket& packet, int64_t receivedAtNs);
  void handleMarksIndex(const std::vector<OSCValue>& arguments);
  // The 0.1 s tick; the timer calls it, tests may too.
  void tick();

  std::optional<RigClock> clockAt(int64_t rigHostNs) const;
  std::optional<RigPosition> position(int64_t localNs) const;
  // The current, upcoming or previous song of that entry; null when none is held.
  const RigSong* heldSong(int32_t entry) const;
  const RigSong* heldSong(const std::optional<Uuid>& id) const;

  // Score lanes.
  static constexpr std::array<int64_t, 4> scoreRetryIntervalsNs{80'000'000, 200'000'000,
                                                                400'000'000, 500'000'000};
  const ScoreDocument* score(const Uuid& laneID) const;
  const SatellitePDFScore* pdf(const Uuid& laneID) const;
  void requestScores(int64_t nowNs, bool force);
  void pruneScores();
  std::vector<RigScoreLane> wantedScoreLanes() const;
  bool scoreCached(uint32_t hash) const { return scoreCache_.count(hash) > 0; }
  const std::deque<uint32_t>& scoreCacheOrder() const { return scoreCacheOrder_; }
  void cacheScore(uint32_t hash, std::optional<ScoreDocument> document,
                  std::optional<SatellitePDFScore> pdf);
  int64_t scoreRetryStep() const { return scoreRetryStep_; }

  // Own display settings (nothing happens without a player).
  void setDisplayScale(double scale);
  void setDisplayLook(const std::string& lookWireText);
  void setDisplayLead(int64_t leadMs);
  void setScoreLane(const std::optional<Uuid>& lane, const Uuid& entry);
  Player ownPlayer(const Player& player) const;
  void sendPendingDisplay(int64_t nowNs);
  int32_t displaySequence() const { return displaySequence_; }
  // Tests: the sequence the next update follows.
  void setDisplaySequence(int32_t s) { displaySequence_ = s; }

  // Player, marks and the passphrase proof.
  const std::optional<Uuid>& playerID() const { return playerID_; }
  void setPlayerID(const std::optional<Uuid>& player);
  const std::string& passphrase() const { return passphrase_; }
  void setPassphrase(const std::string& passphrase);
  void authenticate();
  // Uploads one lane's marks (a JSON object naming "playerID" and "laneID").
  void putMarks(const RigMarks& marks);
  void marksUpkeep(int64_t nowNs);

  static OSCMessage hello(const std::string& name, const std::optional<Uuid>& playerID,
                          SatelliteDevice device);
  // Stamps the ping with this host's time and sends it: on the transport's
  // own thread, so the stamp is as late as it can be.
  static void sendStampedPing(std::vector<OSCValue> arguments, OSCUDPClient& via,
                              const HostClock& clock);
  std::vector<OSCValue> pingArguments() const;

  // Settings.
  std::string name;
  SatelliteDevice device = SatelliteDevice::iPad;
  bool wantsScores = true;
  ClockOffsetEstimator estimator;
  double pongTimeoutSeconds = 4.0;
  double displayResendSeconds = 2.0;
  double displaySendIntervalSeconds = 0.12;
  double marksResendSeconds = 2.0;
  int64_t scoreChunksPerRequest = 64;
  int64_t scoreRequestsPerRound = 4;
  int64_t scoreCacheSize = 32;

  // Published values (read by views; written only here).
  State state;
  std::optional<RigClock> clock;
  std::optional<RigClock> previousClock;
  std::optional<RigSong> song, upcomingSong, previousSong;
  std::optional<RigLanding> landing;
  std::optional<RigSetlistInfo> setlist;
  std::optional<BlobProgress> songProgress, setlistProgress;
  std::map<Uuid, ScoreDocument> scores;
  std::map<Uuid, SatellitePDFScore> pdfScores;
  std::map<Uuid, uint32_t> scoreHashes;
  std::map<Uuid, BlobProgress> scoreProgress;
  int64_t scoreChunksReceived = 0;
  std::optional<double> ownDisplayScale;
  std::optional<std::string> ownDisplayLook;
  std::optional<int32_t> ownDisplayLead;
  std::optional<ScoreLanePick> ownScoreLane;
  std::optional<RigDisplayUpdate> pendingDisplay;
  int64_t displayUpdatesAcked = 0;
  std::map<Uuid, RigMarks> marks;
  std::map<Uuid, ScoreBlob> pendingMarks;
  int64_t marksUploadsAcked = 0, marksChunksReceived = 0;
  std::optional<ClockOffsetEstimator::Estimate> sync, lastSync;
  int64_t pingsSent = 0, pongsReceived = 0, clocksReceived = 0, staleClocksIgnored = 0,
          requestsSent = 0, reconnects = 0;
  int64_t lastClockAtNs = 0;
  std::string endpointDescription;
  bool authRequired = false, isAuthenticated = false, authRefused = false;
  std::string nonce;
  std::optional<RigStageMessage> message;
  std::optional<uint32_t> dismissedMessage;
  int64_t assignsReceived = 0;
  std::function<void(const Uuid&)> onAssign;

  // The stage message to put on screen: not dismissed, not empty, and meant
  // for everybody or for this satellite's player.
  std::optional<RigStageMessage> visibleMessage() const;
  void dismissMessage();
  // Reads "/tavrin/message": text, target UUID text (empty for all), sequence.
  static std::optional<RigStageMessage> readStageMessage(const OSCMessage& m);
  std::map<Uuid, uint32_t> marksIndex;
  std::map<Uuid, uint32_t> marksHashes;
  int64_t lastMarksRequestNs = 0;

  std::function<void(const std::string&)> onLog;
  std::function<void(const std::map<Uuid, uint32_t>&)> onMarksIndex;
  std::function<void(const Uuid&, const RigMarks&)> onMarks;
  // Called whenever `state` changes (the views' subscription).
  std::function<void(const State&)> onState;

  // Read-only for tests and the status line.
  bool welcomed() const { return welcomed_; }
  int64_t ticks() const { return ticks_; }
  bool isRunning() const { return timer_.has_value(); }
  OSCUDPClient* transport() const { return transport_.get(); }

 private:
  void start(std::unique_ptr<OSCUDPClient> transport, std::string description);
  void attach(std::unique_ptr<OSCUDPClient> transport);
  void transportStateChanged(const OSCClientState& s);
  void sendHello();
  void sendPing();
  void setState(State s);
  void log(const std::string& line) const;
  void handleMessage(const OSCMessage& m, int64_t at);
  void retire(std::unique_ptr<OSCUDPClient> transport);
  std::unique_ptr<OSCUDPClient> makeTransport() const;

  // Documents.
  void promoteUpcoming(const RigClock& next);
  void followRevisions(const RigClock& next, int64_t nowNs);
  void askForBlob(const std::optional<ScoreAssembly>& assembly, const Uuid& lane,
                  const char* whole);
  void adoptSong(RigSong song, int64_t nowNs);
  void adoptSetlist(RigSetlistInfo setlist);
  void acceptChunk(const ScoreChunk& chunk);
  void acceptScoreChunk(const ScoreChunk& chunk);
  void askMissing(const RigScoreLane& lane, const std::vector<int64_t>& missing, bool& lossy);
  bool roomForAssembly(int64_t count, int64_t replacing) const;
  static bool takeChunk(std::optional<ScoreAssembly>& assembly, const ScoreChunk& chunk);

  // Display settings.
  const Player* rigPlayer() const;
  double effectiveScale() const;
  std::optional<std::string> effectiveLook() const;
  int32_t effectiveLead() const;
  std::optional<Uuid> effectiveScoreLane(const Uuid& entry) const;
  void makeDisplayUpdate(double scale, std::optional<std::string> look, std::optional<int32_t> lead,
                         std::optional<ScoreLanePick> pick);
  void acceptDisplayAck(const OSCMessage& m);
  void reconcileOwnDisplay();

  // Marks.
  void sendPlayer();
  void acceptMarksChunk(const ScoreChunk& chunk);
  void sendPendingMarks(const Uuid& lane, int64_t nowNs);

  MainQueue& main_;
  const HostClock& hostClock_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::unique_ptr<OSCUDPClient> transport_;
  std::optional<MainQueue::TimerId> timer_;
  std::optional<std::pair<std::string, uint16_t>> endpoint_;
  std::optional<Uuid> playerID_;
  std::string passphrase_;
  int64_t lastRequestNs_ = 0;
  std::optional<ScoreAssembly> songAssembly_, upcomingAssembly_, setlistAssembly_;
  std::map<Uuid, ScoreAssembly> assemblies_;
  int64_t lastScoreRequestNs_ = 0;
  int64_t lastScoreChunkNs_ = 0;
  int64_t scoreRetryStep_ = 0;
  std::map<Uuid, std::vector<int64_t>> lastRoundAsked_;
  std::set<Uuid> askedWhole_;
  struct CachedScore {
    std::optional<ScoreDocument> document;
    std::optional<SatellitePDFScore> pdf;
  };
  std::map<uint32_t, CachedScore> scoreCache_;
  std::deque<uint32_t> scoreCacheOrder_;
  int32_t displaySequence_ = 0;
  int64_t displaySentNs_ = 0;
  int64_t lastDisplayWireNs_ = 0;
  bool displayAcked_ = false;
  bool setlistSinceDisplayAck_ = false;
  std::map<Uuid, ScoreAssembly> marksAssemblies_;
  std::map<Uuid, int64_t> pendingSentNs_;
  int64_t ticks_ = 0;
  bool welcomed_ = false;
  int64_t lastPongAtNs_ = 0;
  int64_t transportStartedAtNs_ = 0;
  int64_t lastLogTickNs_ = 0;
};

}  // namespace tavrin
