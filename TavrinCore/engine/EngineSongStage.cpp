// Restaging the current song in place, promoting the next song once the
// renderer switched to it, and the current song as the satellites get it.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "TavrinCore/engine/EngineSongs.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/placement/RegionPlan.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace T = texts::engine;

int64_t EngineSongs::restageLeadFrames() const {
  const TransportStatus status = context_.renderer->readStatus();
  const auto tenth = static_cast<int64_t>(state_.outputSampleRate * 0.1);
  return std::max<int64_t>(4 * std::max<int64_t>(1, status.lastRenderFrames), tenth);
}

Song EngineSongs::playedSong(const LoadedSong& loaded) const {
  if (loaded.plan) return loaded.plan->played(loaded.song);
  return loaded.song;
}

std::shared_ptr<const TransportConfig> EngineSongs::currentConfig(bool discontinuity) {
  const LoadedSong& loaded = *context_.current;
  const Song played = playedSong(loaded);
  const double rate = state_.outputSampleRate;
  TransportConfig::Fields fields;
  fields.id = state_.nextConfigID++;
  fields.sampleRate = rate;
  fields.tempoMap = played.tempoMap;
  fields.timecode = played.timecode;
  fields.sync = played.sync.out.schedulerSettings();
  const auto& ltc = played.sync.out.ltc;
  fields.ltcEnabled = ltc.enabled;
  fields.ltcLevel = static_cast<float>(ltc.level);
  fields.ltcOffsetSeconds = ltc.offsetMs / 1000.0;
  fields.ltcChannel =
      ltc.channel < 0
          ? 0
          : std::min<int64_t>(ltc.channel, std::max<int64_t>(state_.graphOutputChannels, 2) - 1);
  fields.discontinuity = discontinuity;
  const int64_t end = played.endFrame(rate, loaded.longestFrames);
  std::vector<std::vector<GainPiece>> tracks;
  for (const auto& flat : loaded.slots.tracks(played))
    tracks.push_back(RegionPlan::fadePieces(flat.track.regions, rate));
  fields.envelopes = std::make_shared<const GainEnvelopeTable>(
      tracks, RegionPlan::songPieces(played.fades, rate, end));
  return std::make_shared<const TransportConfig>(std::move(fields));
}

void EngineSongs::restage(bool discontinuity) {
  const std::shared_ptr<LoadedSong> current = context_.current;
  if (!current || !context_.streamer || !current->program) return;
  const TransportStatus status = context_.renderer->readStatus();
  const int64_t program = current->program->id;
  if (status.liveProgram >= 0 && status.liveProgram != program &&
      context_.opened.count(status.liveProgram))
    return;
  const auto deferTo = [&] {
    restageAfterJump_ = restageAfterJump_ ? (*restageAfterJump_ || discontinuity) : discontinuity;
    restageAfterJumpProgram_ = program;
  };
  if (status.liveSet < 0) {
    // Nothing staged: the configuration alone goes to the renderer.
    restageAfterJump_.reset();
    restageAfterJumpProgram_.reset();
    context_.renderer->publish(currentConfig(discontinuity));
    return;
  }
  const std::shared_ptr<const TransportConfig> config = currentConfig(discontinuity);
  if (!status.isPlaying) {
    const std::optional<int64_t> stageID = context_.streamer->stage(
        0, *current->program, engine_.transport().currentSongFrame(), config);
    // A staging the reader's ring refused is tried again at the next poll.
    if (!stageID) {
      deferTo();
      return;
    }
    restageAfterJump_.reset();
    restageAfterJumpProgram_.reset();
    TransportCommand seek(TransportCommand::Kind::seek);
    seek.stageID = *stageID;
    seek.targetFrame = engine_.transport().currentSongFrame();
    seek.hostTime = static_cast<uint64_t>(context_.clock.nowNanos());
    if (!engine_.transport().pushCommand(seek, "seek")) {
      deferTo();
      return;
    }
    pendingRestage_ = PendingRestage{*stageID, config, status.callbacks};
    restagesInPlace_ += 1;
    return;
  }

  // In place: the song frame that will sound one lead after the last
  // rendered sample is staged and sought there seamlessly.
  const int64_t lead = restageLeadFrames();
  const int64_t fire = status.lastRenderSample + lead;
  const int64_t target = status.anchorSongFrame + (fire - status.anchorSample);
  const std::optional<int64_t> stageID =
      context_.streamer->stage(0, *current->program, target, config);
  if (!stageID) {
    deferTo();
    return;
  }
  TransportCommand seek(TransportCommand::Kind::seek);
  seek.stageID = *stageID;
  seek.fireAt = fire;
  seek.hostTime = static_cast<uint64_t>(context_.clock.nowNanos());
  seek.targetFrame = target;
  seek.endFrame = -1;
  seek.continuous = true;
  if (!engine_.transport().pushCommand(seek, "seek")) {
    // Never recorded as taken: click and stems would part.
    deferTo();
    return;
  }
  restageAfterJump_.reset();
  restageAfterJumpProgram_.reset();
  inPlaceRestageTarget_ = target;
  pendingRestage_ = PendingRestage{*stageID, config, context_.renderer->readStatus().callbacks};
  restagesInPlace_ += 1;
}

void EngineSongs::pollSongs(const TransportStatus& status) {
  // The song end stopped a song whose entry left the setlist: the set goes
  // on where its note says.
  if (status.songEnds != songEndsSeen_) {
    songEndsSeen_ = status.songEnds;
    if (!status.isPlaying && context_.current && context_.current->leftSetlist) {
      handleCurrentSongLeftSetlist();
      return;
    }
  }
  if (context_.current && context_.current->program && status.liveProgram >= 0 &&
      status.liveProgram != context_.current->program->id)
    promoteNextSong(status.liveProgram);
  if (restageAfterJump_) {
    const bool discontinuity = *restageAfterJump_;
    const std::optional<int64_t> program = restageAfterJumpProgram_;
    restageAfterJump_.reset();
    restageAfterJumpProgram_.reset();
    if (context_.current && context_.current->program &&
        (!program || *program == context_.current->program->id))
      restage(discontinuity);
  }
}

void EngineSongs::promoteNextSong(int64_t liveProgram) {
  const auto found = context_.opened.find(liveProgram);
  if (found == context_.opened.end()) return;
  const std::shared_ptr<LoadedSong> song = found->second;
  if (song == context_.current) return;
  const std::shared_ptr<LoadedSong> old = context_.current;

  for (const RetiredSong& retired : context_.retiredSongs) {
    if (retired.song != song || song->entryIndex) continue;
    if (retired.entryID && state_.setlist) {
      for (size_t i = 0; i < state_.setlist->entries.size(); ++i)
        if (state_.setlist->entries[i].id == *retired.entryID)
          song->entryIndex = static_cast<int64_t>(i);
    }
  }
  state_.armedEventLabel.reset();
  state_.armedMarkerID.reset();
  state_.armedPartEndID.reset();
  engine_.arming().clearArmedStaging();
  clearVamp();
  makeCurrent(song);
  if (old) {
    if (old->isDirty) leave(*old);
    if (old->program) {
      context_.opened.erase(old->program->id);
      if (context_.streamer) context_.streamer->removeProgram(old->program.get());
    }
  }
  if (context_.next == song) context_.next.reset();
  std::string line = fmt::format(fmt::runtime(T::kNow), song->song.name);
  if (song->entryIndex)
    line += fmt::format(fmt::runtime(T::kNowSetlistEntry), *song->entryIndex + 1);
  context_.appendLog(line);
  engine_.arming().rearm();
  if (song->restageWhenLive) {
    song->restageWhenLive = false;
    restage(false);
    context_.appendLog(fmt::format(fmt::runtime(T::kPluginLoadedDuringJump), song->song.name));
  }
}

void EngineSongs::refreshGainsAndRoutes() {
  const std::shared_ptr<LoadedSong> current = context_.current;
  if (!current) {
    state_.trackRoutes.clear();
    state_.trackFlags.clear();
    return;
  }
  if (current->program) slotMix(state_.song, current->slots, *current->program);
  state_.trackRoutes = state_.song.resolveRouting();
  state_.trackFlags.clear();
  for (const auto& flat : state_.song.playableTracks())
    state_.trackFlags[flat.track.id] = {flat.track.isMuted, flat.track.isSoloed};
}

std::vector<StemExtraFile> EngineSongs::mergeExtraFiles(const std::vector<StemExtraFile>& files,
                                                        bool keeping,
                                                        const std::vector<StemExtraFile>& old) {
  if (!keeping) return files;
  std::vector<StemExtraFile> merged = old;
  for (const auto& file : files) {
    const bool known = std::any_of(old.begin(), old.end(),
                                   [&](const StemExtraFile& o) { return o.path == file.path; });
    if (!known) merged.push_back(file);
  }
  return merged;
}

std::optional<RigSong> EngineSongs::rigSong() const {
  const std::shared_ptr<LoadedSong> current = context_.current;
  if (!current) return std::nullopt;
  const Song played = playedSong(*current);
  const double rate = std::max(state_.outputSampleRate, 1.0);
  const int64_t end =
      current->song.endFrame(played.tempoMap, state_.outputSampleRate, current->longestFrames);
  double length = 0.0;
  if (!current->streamFrames.empty()) {
    length = static_cast<double>(
                 *std::max_element(current->streamFrames.begin(), current->streamFrames.end())) /
             rate;
  } else {
    for (const auto& info : current->infos)
      if (info.sampleRate > 0)
        length = std::max(length, static_cast<double>(info.lengthFrames) / info.sampleRate);
  }
  const int32_t index =
      state_.currentEntryIndex ? static_cast<int32_t>(*state_.currentEntryIndex) : -1;
  return RigSong::from(played, static_cast<double>(end) / rate, length, index, 0, played.timecode,
                       current->plan ? current->plan->semitones : 0);
}

}  // namespace tavrin
