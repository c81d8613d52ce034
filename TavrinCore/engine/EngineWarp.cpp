// Swapping in a song's warp renders once the render queue has them all.
#include "TavrinCore/engine/EngineWarp.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/warp/WarpCache.h"

namespace tavrin {

namespace {

// A folder as one spelling: "." and ".." resolved, no trailing separator.
std::filesystem::path standardized(const std::filesystem::path& folder) {
  std::filesystem::path out = folder.lexically_normal();
  if (!out.has_filename() && out.has_parent_path() && out != out.root_path())
    out = out.parent_path();
  return out;
}

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return standardized(a) == standardized(b);
}

}  // namespace

void EngineWarp::start() {
  renders_ = std::make_unique<WarpRenderQueue>(context_.queue, context_.clock);
  std::weak_ptr<MultitrackEngine> weak = engine_.weak_from_this();
  renders_->onReady = [weak](const Uuid& songID, const std::filesystem::path& folder) {
    if (auto engine = weak.lock()) engine->warp().warpPrepared(songID, folder);
  };
  renders_->log = [weak](const std::string& line) {
    if (auto engine = weak.lock()) engine->appendLog(line);
  };
}

void EngineWarp::warpPrepared(const Uuid& songID, const std::filesystem::path& folder) {
  swapIn(songID, folder, false);
}

void EngineWarp::swapIn(const Uuid& songID, const std::filesystem::path& folder, bool atStop) {
  // Only the current song is loaded until songs are staged ahead.
  const std::shared_ptr<LoadedSong> loaded = context_.current;
  if (!loaded || loaded->song.id != songID || !sameFolder(loaded->folder, folder)) return;
  const Song matched = loaded->song.matched(loaded->match);
  const WarpPlan wanted = WarpPlan::make(matched);
  if (wanted.isIdentity()) return;
  if (!WarpCache::isPrepared(matched, loaded->folder, state_.outputSampleRate)) return;
  if (!loaded->live && loaded->plan && *loaded->plan == wanted) return;
  // At the stop the renderer may still be sounding its last buffer: the
  // stop is ahead of the reopening's seek in its command ring.
  const TransportStatus status = context_.renderer->readStatus();
  if (atStop || (!state_.isPlaying && !engine_.transport().isCountingIn() && !status.isPlaying)) {
    reopenForWarp();
  } else {
    warpSwapAtStop_ = songID;
  }
}

void EngineWarp::finishWarpSwapAtStop() {
  if (!warpSwapAtStop_ || !context_.current) {
    warpSwapAtStop_.reset();
    return;
  }
  const Uuid songID = *warpSwapAtStop_;
  warpSwapAtStop_.reset();
  swapIn(songID, context_.current->folder, true);
}

void EngineWarp::reopenForWarp() {
  if (!context_.current) return;
  // Reloading decides the plan again and takes the prepared files now there.
  try {
    engine_.songs().reloadCurrentSong(0);
  } catch (const std::exception&) {
    // The song stays on stage as it was; the reload said why.
  }
}

}  // namespace tavrin
