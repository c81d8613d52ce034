#include "TavrinCore/rig/RigPublisher.h"

#include "TavrinCore/platform/Error.h"

namespace tavrin {

RigPublisher::RigPublisher(std::weak_ptr<RigEngine> engine, std::string rigName,
                           MainQueue& mainQueue, const HostClock& clock)
    : engine_(std::move(engine)),
      main_(mainQueue),
      server_(std::move(rigName), mainQueue, clock),
      alive_(std::make_shared<bool>(true)) {
  std::weak_ptr<RigEngine> weak = engine_;
  server_.onAction = [weak](const RemoteAction& a, const RigServer::Satellite*) {
    if (auto e = weak.lock()) e->performRemote(a);
  };
  server_.marksIndex = [weak](const Uuid& player) {
    if (auto e = weak.lock()) return e->marksBlobs(player);
    return std::map<Uuid, ScoreBlob>{};
  };
  server_.onMarksUpload = [weak](const RigMarks& m, const RigServer::Satellite&) {
    if (auto e = weak.lock()) e->acceptMarks(m);
  };
  server_.onPlayerDisplay = [weak](const RigDisplayUpdate& u, const RigServer::Satellite&) {
    if (auto e = weak.lock()) e->applyPlayerDisplay(u);
  };
}

RigPublisher::~RigPublisher() {
  alive_.reset();
  if (timer_) main_.cancel(*timer_);
}

void RigPublisher::start(uint16_t port, bool advertise, ServiceAdvertiser* advertiser) {
  stop();
  try {
    server_.start(port, advertise, advertiser);
  } catch (const std::exception& e) {
    lastError.set(std::string(e.what()));
    return;
  }
  lastError.set(std::nullopt);
  isRunning.set(true);
  std::weak_ptr<bool> alive = alive_;
  const double interval = pollHz > 0 ? 1.0 / pollHz : 0.1;
  timer_ = main_.every(interval, [this, alive] {
    if (alive.lock()) refresh();
  });
  if (auto e = engine()) {
    subscriptions_.push_back(e->onStateChange([this, alive] {
      if (alive.lock()) refreshState();
    }));
    subscriptions_.push_back(e->onMarksChange([this, alive](const std::optional<Uuid>& player) {
      if (alive.lock()) server_.marksChanged(player);
    }));
  }
  refreshState();
  refresh();
}

void RigPublisher::stop() {
  if (timer_) main_.cancel(*timer_);
  timer_.reset();
  subscriptions_.clear();
  if (*isRunning) server_.stop();
  isRunning.set(false);
}

void RigPublisher::refresh() {
  auto e = engine();
  if (e && *isRunning) server_.publishClock(e->rigClock(), false);
}

void RigPublisher::refreshState() {
  if (!engine() || !*isRunning) return;
  std::weak_ptr<bool> alive = alive_;
  main_.post([this, alive] {
    if (alive.lock() && *isRunning) publishAll();
  });
}

void RigPublisher::describeScoreLanes(RigSong& song, const std::map<Uuid, ScoreBlob>& blobs) {
  // A satellite learns from the hash and the count which blob to ask for and
  // when it has all of it; a lane without a loaded score announces none.
  for (auto& lane : song.scoreLanes) {
    const auto it = blobs.find(lane.lane.id);
    lane.hash = it == blobs.end() ? 0 : it->second.hash;
    lane.chunkCount = it == blobs.end() ? 0 : int64_t(it->second.count());
  }
}

void RigPublisher::publishAll() {
  auto e = engine();
  if (!e) return;
  server_.publishClock(e->rigClock(), false);
  server_.publishSetlist(e->rigSetlistInfo());
  server_.publishMessage(e->stageMessage());
  auto blobs = e->scoreBlobs();
  auto song = e->rigSong();
  auto upcoming = e->rigUpcomingSong();
  if (song) describeScoreLanes(*song, blobs);
  if (upcoming) describeScoreLanes(*upcoming, blobs);
  // Score blobs first, so requests for lanes named by the songs are answered.
  server_.publishScores(std::move(blobs));
  server_.publishSong(song);
  server_.publishUpcoming(upcoming);
  server_.publishClock(e->rigClock(), false);
  server_.marksChanged(std::nullopt);
}

}  // namespace tavrin
