#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "TavrinCore/osc/NetworkName.h"
#include "TavrinCore/osc/OSCUDPServer.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/Published.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/rig/wire/RemoteAction.h"
#include "TavrinCore/rig/wire/RigClock.h"
#include "TavrinCore/rig/wire/RigSetlistInfo.h"
#include "TavrinCore/rig/wire/RigSong.h"
#include "TavrinCore/rig/wire/ScoreBlob.h"

namespace tavrin {

enum class SatelliteDevice { iPad, tv, iPhone };
SatelliteDevice satelliteDevice(const std::string* helloWord);

// A stage message as the rig sends it on "/tavrin/message".
struct RigStageMessage {
  std::string text;
  std::optional<Uuid> target;
  uint32_t sequence = 0;
  bool operator==(const RigStageMessage&) const = default;
};

// A satellite's display settings for its own player.
struct RigDisplayUpdate {
  Uuid playerID;
  int32_t permille = 1000;
  int32_t sequence = 0;
  std::optional<std::string> look;       // the look's wire text
  std::optional<int32_t> leadMs;         // held to 0...500
  std::optional<std::string> scoreLane;  // the pick's wire text

  static std::optional<RigDisplayUpdate> parse(const OSCMessage& m);
  OSCMessage oscMessage(const char* address) const;
  bool operator==(const RigDisplayUpdate&) const = default;
};

// A player's marks on one score lane, as a satellite uploads them.
struct RigMarks {
  Uuid playerID;
  Uuid laneID;
  json::Value json;
};

// The rig's end of the rig protocol, on the main thread. It owns its UDP
// transport; pings are answered on the transport's thread, every other
// message is carried to the main queue first.
class RigServer {
 public:
  struct Satellite {
    OSCPeer id;
    std::string name;
    int64_t connectedAtNs = 0;
    int64_t lastSeenNs = 0;
    int64_t pings = 0;
    std::optional<int64_t> reportedRoundTripNs;
    std::optional<int64_t> reportedOffsetNs;
    bool isLocked = false;
    std::string nonce;
    bool isAuthenticated = false;
    std::optional<Uuid> playerID;
    SatelliteDevice device = SatelliteDevice::iPad;
    std::optional<int32_t> displaySequence;
    bool operator==(const Satellite&) const = default;
  };

  // Bounds that keep a hostile network from growing the rig's tables.
  static constexpr size_t kMaxSatellites = 64;
  static constexpr size_t kMaxNameLength = kMaxNetworkNameCharacters;
  static constexpr size_t kMaxUploadsPerSender = 8;
  static constexpr int64_t kUploadExpiryNs = 30'000'000'000;
  // Proof attempts per satellite within kAuthWindowNs.
  static constexpr int kMaxAuthAttempts = 5;
  static constexpr int64_t kAuthWindowNs = 10'000'000'000;

  RigServer(std::string rigName, MainQueue& mainQueue,
            const HostClock& clock = SystemHostClock::shared());
  ~RigServer();
  RigServer(const RigServer&) = delete;
  RigServer& operator=(const RigServer&) = delete;

  // Throws Error when the transport cannot start.
  void start(uint16_t port, bool advertise, ServiceAdvertiser* advertiser = nullptr);
  void stop();
  std::optional<uint16_t> port() const;
  OSCUDPServer& transport() { return *transport_; }

  // Settings. Remote control is closed until the user turns it on and sets a
  // passphrase; then only proven satellites and allowed controllers may act.
  bool allowRemoteControl = false;
  const std::string& passphrase() const { return passphrase_; }
  void setPassphrase(const std::string& passphrase);
  // Hosts (as printed, "127.0.0.1") of OSC controllers the user allowed to
  // send remote actions; they cannot prove a passphrase.
  std::set<std::string> allowedControllers;
  std::string rigName;
  double heartbeatSeconds = 1.0;
  double satelliteTimeoutSeconds = 10.0;
  double assignResendSeconds = 10.0;

  // Hooks (main thread).
  std::function<void(const RemoteAction&, const Satellite*)> onAction;
  std::function<std::map<Uuid, ScoreBlob>(const Uuid& player)> marksIndex;
  std::function<void(const RigMarks&, const Satellite&)> onMarksUpload;
  std::function<void(const RigDisplayUpdate&, const Satellite&)> onPlayerDisplay;
  std::function<void(const std::string&)> onLog;

  // Publishing (main thread).
  void publishClock(const RigClock& clock, bool force);
  void publishSong(const std::optional<RigSong>& song);
  void publishUpcoming(const std::optional<RigSong>& song);
  void publishSetlist(const std::optional<RigSetlistInfo>& setlist);
  void publishMessage(const std::optional<RigStageMessage>& message);
  void publishScores(std::map<Uuid, ScoreBlob> blobs);
  void marksChanged(const std::optional<Uuid>& player);
  bool assign(const Uuid& player, const std::string& satelliteKey);

  // Housekeeping, run by the timer; public for tests.
  void prune();
  void heartbeat();
  // The incoming handler (main thread).
  void handleMessage(const OSCMessage& m, const OSCPeer& from, int64_t receivedAtNs);

  // State (main thread).
  const std::vector<Satellite>& satellites() const { return satellites_; }
  const std::optional<RigClock>& clock() const { return clock_; }
  const std::optional<RigSong>& song() const { return song_; }
  const std::optional<RigSong>& upcoming() const { return upcoming_; }
  const std::optional<RigSetlistInfo>& setlist() const { return setlist_; }
  const std::optional<ScoreBlob>& songBlob() const { return songBlob_; }
  const std::optional<ScoreBlob>& setlistBlob() const { return setlistBlob_; }
  const std::optional<ScoreBlob>& upcomingBlob() const { return upcomingBlob_; }
  const std::optional<RigStageMessage>& message() const { return message_; }
  // Observed by the network pane and the diagnostics (main thread).
  Published<std::optional<std::string>> lastRemoteAction;
  Published<OSCServerState> state;
  [[nodiscard]] Subscription subscribeSatellites(
      std::function<void(const std::vector<Satellite>&)> changed) {
    return satellitesPublished_.subscribe(std::move(changed));
  }

  struct Counters {
    int64_t remoteActionsReceived = 0, clocksSent = 0, stateMessagesSent = 0, pingsAnswered = 0,
            refusedActions = 0, scoreChunksSent = 0, songChunksSent = 0, setlistChunksSent = 0,
            upcomingChunksSent = 0, authAccepted = 0, authRefused = 0, scoreChunksAnswered = 0,
            assignsSent = 0, marksChunksSent = 0, marksUploads = 0, marksRefused = 0,
            playerDisplayUpdates = 0, playerDisplayRefused = 0, messagesSent = 0,
            unknownSenders = 0, satellitesRefused = 0;
    bool operator==(const Counters&) const = default;
  };
  // Each counter grows by exactly 1 per event and is never reset.
  const Counters& counters() const { return *counters_; }
  [[nodiscard]] Subscription subscribeCounters(std::function<void(const Counters&)> changed) {
    return counters_.subscribe(std::move(changed));
  }

 private:
  struct PendingAssign {
    Uuid player;
    int64_t sentNs;
  };
  struct Upload {
    ScoreAssembly assembly;
    int64_t startedNs;
  };
  enum class Pick { none, player };
  using PlayerPick = std::optional<std::pair<Pick, Uuid>>;

  void handlePacket(const OSCPacket& packet, const OSCPeer& from, int64_t receivedAtNs);
  void dispatch(const OSCMessage& m, const OSCPeer& from, int64_t receivedAtNs);
  void notePing(const OSCPeer& from, int64_t receivedAtNs, std::optional<int64_t> rtt,
                std::optional<int64_t> offset, std::optional<bool> locked, PlayerPick pick);
  static PlayerPick playerPick(const OSCValue& v);
  Satellite* find(const OSCPeer& peer);
  void send(const OSCMessage& m, const OSCPeer& to);
  void log(const std::string& line);
  void count(int64_t Counters::*counter);
  // Announces the satellites when they changed; called after each step that
  // may change them.
  void publishSatellites();
  void rechallenge();

  void handleHello(const OSCMessage& m, const OSCPeer& from, int64_t now);
  void handleAuth(const OSCMessage& m, const OSCPeer& from, int64_t now);
  void handleGet(const OSCMessage& m, const OSCPeer& from);
  void handleAction(const OSCMessage& m, const OSCPeer& from);
  void handleMarksPut(const OSCMessage& m, const OSCPeer& from, int64_t now);
  void handlePlayerDisplay(const OSCMessage& m, const OSCPeer& from);
  bool mayAskForData(const Satellite* s) const;

  void sendSong(const std::vector<OSCPeer>& to);
  void sendUpcoming(const std::vector<OSCPeer>& to);
  void sendSetlist(const std::vector<OSCPeer>& to);
  void sendMessage(const std::vector<OSCPeer>& to);
  void sendChunks(const Uuid& lane, const std::optional<std::vector<int64_t>>& indices,
                  const OSCPeer& to);
  void sendMarksIndex(const OSCPeer& to);
  void sendMarks(const Uuid& lane, const std::optional<std::vector<int64_t>>& indices,
                 const OSCPeer& to);
  void sendAssign(const Uuid& player, const OSCPeer& to);
  void checkPendingAssign(const OSCPeer& peer, const Satellite& s, int64_t now);
  const ScoreBlob* blob(const Uuid& lane) const;
  std::vector<OSCPeer> peers() const;
  OSCMessage welcome(const std::string& nonce) const;
  template <class Document>
  bool publishDocument(const std::optional<Document>& value, std::optional<Document>& held,
                       std::optional<ScoreBlob>& heldBlob, uint32_t& revision, bool upcoming,
                       const char* what);

  MainQueue& main_;
  const HostClock& hostClock_;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<OSCUDPServer> transport_;
  std::optional<MainQueue::TimerId> timer_;
  std::string passphrase_;
  std::vector<Satellite> satellites_;
  std::map<OSCPeer, PendingAssign> pendingAssigns_;
  std::map<std::string, Upload> putAssemblies_;
  std::map<OSCPeer, std::vector<int64_t>> authAttempts_;
  std::optional<RigClock> clock_;
  std::optional<RigSong> song_, upcoming_;
  std::optional<RigSetlistInfo> setlist_;
  std::optional<ScoreBlob> songBlob_, upcomingBlob_, setlistBlob_;
  std::map<Uuid, ScoreBlob> scoreBlobs_;
  std::optional<RigStageMessage> message_;
  uint32_t songRevision_ = 0, setlistRevision_ = 0, upcomingRevisionCounter_ = 0, sequence_ = 0;
  int64_t lastClockSentNs_ = 0;
  bool everSentClock_ = false;
  Published<Counters> counters_;
  Published<std::vector<Satellite>> satellitesPublished_;
};

// Remote commands that the stage may never run, whatever the command table
// says: application commands ("app.") and two fixed ids.
bool remoteCommandAllowed(const std::string& id);

}  // namespace tavrin
