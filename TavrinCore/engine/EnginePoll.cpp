// The engine's half of the conversation with the renderer: played time, the
// posted configuration, the poll every 0.04 s, the snapshot.
#include "TavrinCore/engine/EnginePoll.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

void EnginePoll::startTimer() {
  std::weak_ptr<MultitrackEngine> weak = engine_.weak_from_this();
  pollTimer_ = context_.queue.every(pollInterval, [weak] {
    auto engine = weak.lock();
    if (!engine) return;
    // The graph's stream changed under it (reopened, another rate, the
    // device gone): restart it before reading the renderer.
    if (engine->graph().configurationChanged()) engine->device().handleConfigurationChange();
    if (engine->songs().hasSong()) engine->poller().poll();
  });
}

void EnginePoll::stopTimer() {
  if (pollTimer_) context_.queue.cancel(*pollTimer_);
  pollTimer_.reset();
}

// ---- Played time ----

WarpTime EnginePoll::playedTime() const {
  const LoadedSong* song = context_.current.get();
  return song && song->plan ? song->plan->time : WarpTime{};
}

double EnginePoll::playedRatio() const {
  const LoadedSong* song = context_.current.get();
  return song && song->plan ? song->plan->ratio : 1.0;
}

const TempoMap& EnginePoll::playedMap() const {
  const LoadedSong* song = context_.current.get();
  if (!song) return state_.song.tempoMap;
  if (!song->plan || song->plan->time.isIdentity()) return song->song.tempoMap;
  // One conversion per change of warp time or tempo map, not one per poll.
  const WarpTime& time = song->plan->time;
  if (!(playedMapFor_.lock() == context_.current && playedMapTime_ == time &&
        playedMapBase_ == song->song.tempoMap)) {
    playedMapCache_ = song->song.tempoMap.played(time);
    playedMapBase_ = song->song.tempoMap;
    playedMapTime_ = time;
    playedMapFor_ = context_.current;
  }
  return playedMapCache_;
}

double EnginePoll::longestTrackSeconds() const {
  double longest = 0.0;
  for (const TrackInfo& info : trackInfos()) longest = std::max(longest, info.durationSeconds());
  return longest;
}

int64_t EnginePoll::playedFrame(double forSeconds) const {
  const double s = forSeconds >= 0.0 ? forSeconds : 0.0;  // NaN counts as 0 too
  return timemath::roundedInt64(playedTime().played(s) * state_.outputSampleRate);
}

int64_t EnginePoll::endFrame() const {
  if (!context_.current) return 0;
  return context_.current->song.endFrame(playedMap(), state_.outputSampleRate,
                                         context_.current->longestFrames);
}

double EnginePoll::playedEndSeconds() const {
  if (!(state_.outputSampleRate > 0.0)) return 0.0;
  return static_cast<double>(endFrame()) / state_.outputSampleRate;
}

double EnginePoll::endSeconds() const {
  return playedTime().recorded(playedEndSeconds());
}

// ---- Configuration ----

TransportConfig::Fields EnginePoll::configFields(const Song& used, const LoadedSong* song,
                                                 bool discontinuity, bool fromSyncOut) {
  const double rate = state_.outputSampleRate;
  TransportConfig::Fields f;
  f.sampleRate = rate;
  f.tempoMap = used.tempoMap;
  f.timecode = used.timecode;
  if (song && song->entryIndex && *song->entryIndex >= 0 &&
      *song->entryIndex < static_cast<int64_t>(state_.planDomains.size()))
    f.timecode = state_.planDomains[static_cast<size_t>(*song->entryIndex)];
  const SyncSettings::Output& out = used.sync.out;
  SyncOut* syncOut = engine_.sync().syncOut();
  // A posted configuration follows what the sync output sends now; a loaded
  // song's own follows its settings.
  f.sync = fromSyncOut && syncOut ? syncOut->currentSettings() : out.schedulerSettings();
  // The first pair carries the stems: a channel that falls there after
  // clamping to the graph sends no timecode at all, as the published none says.
  const int64_t n = state_.graphOutputChannels < 3 ? 2 : state_.graphOutputChannels;
  const int64_t channel = out.ltc.channel < 0 ? 0 : std::min<int64_t>(out.ltc.channel, n - 1);
  f.ltcEnabled = out.ltc.enabled && channel >= 2;
  f.ltcLevel = static_cast<float>(std::clamp(out.ltc.level, 0.0, 1.0));
  f.ltcOffsetSeconds = out.ltc.offsetMs / 1000.0;
  f.ltcChannel = channel;
  f.discontinuity = discontinuity;
  f.presentationLatencySeconds = syncOut ? syncOut->presentationLatencySeconds.load() : 0.0;
  const int64_t end = song ? used.endFrame(rate, song->longestFrames) : used.endFrame(rate, 0);
  f.envelopes = GainEnvelopeTable::make(
      used, rate, end,
      song ? std::optional<std::vector<Song::FlatTrack>>(std::vector<Song::FlatTrack>{})
           : std::nullopt);
  const bool anyMIDI = std::any_of(used.markers.begin(), used.markers.end(), [](const auto& m) {
    return m.isEnabled && std::holds_alternative<MarkerAction::Midi>(m.action.value);
  });
  if (anyMIDI)
    f.midiMarkers = std::make_shared<const MIDIMarkerTable>(
        MIDIMarkerTable::make(used.markers, used.tempoMap, rate));
  return f;
}

std::shared_ptr<const TransportConfig> EnginePoll::transportConfig(LoadedSong& song) {
  song.restageWhenLive = false;
  if (song.config) return song.config;
  const Song used = song.plan ? song.plan->played(song.song) : song.song;
  TransportConfig::Fields f = configFields(used, &song, true, false);
  f.id = state_.nextConfigID++;
  song.config = std::make_shared<const TransportConfig>(std::move(f));
  return song.config;
}

void EnginePoll::postConfig(bool discontinuity) {
  const LoadedSong* song = context_.current.get();
  // The song as it plays under its warp plan: played tempo map and timing.
  const Song used = song && song->plan ? song->plan->played(state_.song) : state_.song;
  TransportConfig::Fields f = configFields(used, song, discontinuity, true);
  f.id = state_.nextConfigID++;
  // The renderer keeps every posted configuration until it acknowledged a
  // newer one: the render thread never sees one freed.
  context_.renderer->publish(std::make_shared<const TransportConfig>(std::move(f)));
  releaseRetiredConfigs();
  const auto ltc =
      EngineGraph::ltcDeviceChannel(state_.song.sync.out.ltc.channel, state_.graphOutputChannels);
  if (ltc != state_.ltcDeviceChannel) state_.ltcDeviceChannel = ltc;
  engine_.graph().peakMeter().setSkipChannel(state_.song.sync.out.ltc.enabled && ltc ? *ltc : -1);
  engine_.sync().updateSyncInContext();
  poll();
}

void EnginePoll::releaseRetiredConfigs() {
  // Keeps the acknowledged configuration, everything newer, and the one the
  // outgoing program of a crossfade still reads.
  context_.renderer->collect();
}

void EnginePoll::housekeep() {
  engine_.mix().pollPluginUpkeep();
  if (context_.streamer)
    context_.streamer->releaseHeldConfigs(context_.renderer->configAck.load(),
                                          context_.renderer->retireConfigAck.load());
  releaseRetiredConfigs();
}

// ---- Poll ----

TransportStatus EnginePoll::poll() {
  ++polls_;
  EngineTransport& transport = engine_.transport();
  const TransportStatus status = context_.renderer->readStatus();
  if (status.isPlaying && state_.setStartHostNs == 0 && state_.setlist)
    state_.setStartHostNs = std::max<int64_t>(context_.clock.nowNanos(), 1);

  transport.absorbTransportStatus(status);
  engine_.stage().soundCheckTick(status);
  housekeep();

  if (status.liveProgram >= 0 && (!context_.current || !context_.current->program ||
                                  context_.current->program->id != status.liveProgram))
    engine_.songs().promoteNextSong(status.liveProgram);

  engine_.crossfade().updateLiveCrossfade(status);
  engine_.crossfade().followCrossfadeFader(status);
  engine_.warp().refreshMatchedPlaying(status);
  engine_.warp().letGoTempoFader(status);

  engine_.arming().pollFiredEvents(status);

  if (state_.pendingRestage && state_.pendingRestage->stageID <= status.lastStageID)
    state_.pendingRestage.reset();

  if (state_.restageAfterJump && !transport.jumpWaiting(status)) {
    bool crossSongWaits = false;
    if (const auto& cross = state_.crossSongJump) {
      const auto& r = cross->request;
      crossSongWaits = status.isPlaying && r.program == status.liveProgram &&
                       (status.pendingStageID == r.stageID ||
                        (!twoCallbacksPast(r.postedAtCallbacks, status) &&
                         status.pendingStageID < r.stageID && status.lastStageID < r.stageID));
    }
    if (!crossSongWaits) {
      const bool discontinuity = *state_.restageAfterJump;
      const auto program = state_.restageAfterJumpProgram;
      state_.restageAfterJump.reset();
      state_.restageAfterJumpProgram.reset();
      state_.restageDeferredForCrossSong = false;
      const bool sameSong = !program || (context_.current && context_.current->program &&
                                         context_.current->program->id == *program);
      if (sameSong) {
        state_.keptJumps.fired += 1;
        engine_.songs().restage(discontinuity);
      }
    }
  }

  if (state_.pendingRestage && status.pendingStageID == 0 &&
      status.lastStageID < state_.pendingRestage->stageID &&
      twoCallbacksPast(state_.pendingRestage->postedAtCallbacks, status)) {
    // The renderer lost it: post it again once.
    state_.pendingRestage.reset();
    engine_.songs().restage(false);
  }

  if (status.songEnds != songEndsSeen_) {
    songEndsSeen_ = status.songEnds;
    if (state_.isPlaying != status.isPlaying &&
        twoCallbacksPast(transport.callbacksAtLastCommand(), status))
      state_.isPlaying = status.isPlaying;
    engine_.arming().handleEventStop();
  }
  if (!status.isPlaying && context_.current && status.lastStopSample >= 0) {
    // Stopped where the renderer left the song.
    transport.setStoppedSongFrame(status.anchorSongFrame);
  }

  if (status.lastStageID != lastSeekStageSeen_) {
    lastSeekStageSeen_ = status.lastStageID;
    // The seek dropped the renderer's chain: send it again.
    engine_.arming().clearArmedEvent();
    engine_.arming().rearm();
  }

  if (state_.crossSongJump &&
      twoCallbacksPast(state_.crossSongJump->request.postedAtCallbacks, status) &&
      !EngineTransport::isPending(state_.crossSongJump->request, status))
    state_.crossSongJump.reset();

  transport.pollJumpCancels(status);

  engine_.loops().fireMarkerActions(status);
  engine_.loops().countLoopPass(status);
  engine_.songs().pollSongs(status);
  engine_.crossfade().releaseArmedFader(status);
  engine_.setlist().retireFinishedSongs(status);
  engine_.setlist().refreshUpcoming(status);

  const double rate = state_.outputSampleRate > 0.0 ? state_.outputSampleRate : 1.0;
  const TransportClock& published = state_.transportClock;
  const TempoMap& map = playedMap();
  const TimecodeDomain& timecode =
      context_.current ? context_.current->song.timecode : state_.song.timecode;
  const double anchorSeconds = static_cast<double>(status.anchorSongFrame) / rate;
  // Compared field by field before a copy is made: most polls change nothing.
  if (published.sampleRate != state_.outputSampleRate || published.isPlaying != status.isPlaying ||
      published.anchorSeconds != anchorSeconds ||
      published.anchorSampleTime != status.anchorSample ||
      published.generation != status.generation || !(published.tempoMap == map) ||
      !(published.timecode == timecode)) {
    TransportClock clock;
    clock.sampleRate = state_.outputSampleRate;
    clock.isPlaying = status.isPlaying;
    clock.anchorSeconds = anchorSeconds;
    clock.anchorSampleTime = status.anchorSample;
    clock.tempoMap = map;
    clock.timecode = timecode;
    clock.generation = status.generation;
    state_.transportClock = std::move(clock);
  }
  engine_.sync().refreshShowTimecode();

  // A count-in is playing too: the renderer holds the play until its start.
  const bool countingIn = !status.isPlaying && status.pendingPlayFireAt >= 0;
  if (state_.isPlaying != status.isPlaying && !countingIn &&
      twoCallbacksPast(transport.callbacksAtLastCommand(), status))
    state_.isPlaying = status.isPlaying;
  return status;
}

// ---- Published play state ----

std::optional<LoopProgress> EnginePoll::loopProgress() const {
  if (!engine_.loops().vampOn()) return std::nullopt;
  LoopProgress progress;
  progress.isRepeat = state_.repeatRange.has_value();
  progress.count = state_.vampCount;
  progress.pass = state_.loopEntered ? state_.vampLoops + 1 : 0;
  return progress;
}

void EnginePoll::resetSetClock() {
  if (state_.setStartHostNs == 0) return;
  state_.setStartHostNs = 0;
  context_.appendLog(texts::engine::kSetClockReset);
}

void EnginePoll::noteSetlistChange(const std::optional<Setlist>& before) {
  const std::optional<Setlist>& now = state_.setlist;
  const bool changed =
      before.has_value() != now.has_value() ||
      (before && (before->timecode != now->timecode || before->entries != now->entries));
  if (changed) state_.timecodePlanDirty = true;
}

// ---- Snapshot ----

const std::vector<TrackInfo>& EnginePoll::trackInfos() const {
  // The loaded song lists its tracks once, as it loads them: a snapshot
  // never opens a file.
  if (context_.current) return context_.current->infos;
  infos_.clear();
  return infos_;
}

namespace {

float decibels(float peak) {
  return peak > 0.0f ? 20.0f * std::log10(peak) : -std::numeric_limits<float>::infinity();
}

}  // namespace

Snapshot EnginePoll::snapshot() {
  Snapshot snap;
  const TransportStatus status = poll();
  releaseRetiredConfigs();
  if (state_.pendingStoppedTarget && state_.pendingStoppedStageID <= status.lastStageID)
    state_.pendingStoppedTarget.reset();

  const double rate = state_.outputSampleRate;
  const double safeRate = rate > 0.0 ? rate : 1.0;
  const TransportClock& clock = state_.transportClock;
  const TransportStatus latest = context_.renderer->readStatus();
  double played = 0.0;
  if (status.isPlaying) {
    played = clock.anchorSeconds;
    if (clock.isPlaying && clock.sampleRate > 0.0)
      played += static_cast<double>(
                    std::max<int64_t>(latest.lastRenderSample - clock.anchorSampleTime, 0)) /
                clock.sampleRate;
  } else {
    played = static_cast<double>(engine_.transport().currentSongFrame()) / safeRate;
  }
  const WarpTime warp = playedTime();
  snap.positionSeconds = warp.recorded(played);
  engine_.stage().expireStageMessage(snap.positionSeconds);

  // The ring read and the status fields from one gap between two callbacks.
  const std::vector<TrackInfo>& infos = trackInfos();
  std::vector<int64_t> frames;
  frames.reserve(infos.size());
  int64_t underruns = 0;
  TransportStatus ring;
  for (int attempt = 0;; ++attempt) {
    const int64_t finished = context_.renderer->callbacksFinished.load();
    ring = context_.renderer->readStatus();
    frames.clear();
    underruns = 0;
    if (status.isPlaying && ring.liveSet >= 0 && context_.streamer && context_.current &&
        context_.current->program && context_.current->program->id == ring.liveProgram) {
      StreamSet& set = context_.streamer->set(ring.liveSet);
      const size_t n = std::min(set.rings.size(), infos.size());
      for (size_t i = 0; i < n; ++i) {
        frames.push_back(set.rings[i]->readFrame.load());
        underruns += set.rings[i]->underrunFrames.load();
      }
    }
    if (context_.renderer->callbacksStarted.load() == finished || attempt + 1 >= snapshotRetries)
      break;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }

  std::optional<int64_t> lowest;
  std::optional<int64_t> highest;
  for (size_t i = 0; i < infos.size(); ++i) {
    TrackPosition position;
    position.id = infos[i].id;
    position.name = infos[i].name;
    if (status.isPlaying && i < frames.size()) {
      position.frame = frames[i];
      position.seconds = static_cast<double>(frames[i]) / safeRate;
      lowest = std::min(lowest.value_or(frames[i]), frames[i]);
      highest = std::max(highest.value_or(frames[i]), frames[i]);
    }
    if (const auto flags = state_.trackFlags.find(infos[i].trackID);
        flags != state_.trackFlags.end()) {
      position.isMuted = flags->second.first;
      position.isSoloed = flags->second.second;
    }
    const auto& gains = context_.current->program->gains;
    position.gain = i < gains.size() ? gains[i]->load() : 1.0f;
    position.isAudible = position.gain > 0.0f;
    snap.tracks.push_back(std::move(position));
  }
  if (status.isPlaying && !frames.empty()) {
    const int64_t expected =
        ring.anchorSongFrame + (ring.lastRenderSample + ring.lastRenderFrames - ring.anchorSample);
    snap.maxDeltaFrames = std::max(*highest, expected) - std::min(*lowest, expected);
    TrackPosition click;
    click.id = TrackPosition::metronomeID;
    click.name = texts::engine::kMetronomeTrack;
    click.frame = expected;
    click.seconds = static_cast<double>(expected) / safeRate;
    click.gain = context_.renderer->clickGain.load();
    click.isAudible = state_.metronomeEnabled;
    snap.metronome = click;
    if (ring.ltcActive) {
      const auto& ltc = state_.song.sync.out.ltc;
      TrackPosition code;
      code.id = TrackPosition::ltcID;
      code.name = texts::engine::kLTCTrack;
      code.frame =
          timemath::saturatingAdd(expected, timemath::roundedInt64(ltc.offsetMs / 1000.0 * rate));
      code.seconds = static_cast<double>(expected) / safeRate;
      code.gain = static_cast<float>(ltc.level);
      code.isAudible = true;
      snap.ltc = code;
    }
  }
  snap.underrunFrames = underruns;

  snap.isPlaying = status.isPlaying;
  snap.engineRunning = engine_.graph().isEngineRunning();
  snap.outputSampleRate = rate;
  snap.clock = clock;
  snap.transport = status;
  snap.peakDb = decibels(context_.renderer->peakCurrent.load());
  snap.holdPeakDb = decibels(context_.renderer->peakHold.load());
  if (status.lastFireSample >= 0) snap.triggerLatencyFrames = status.lastFireTriggerLatencyFrames;
  snap.ioBufferFrames =
      status.lastRenderFrames >= 1 ? status.lastRenderFrames : state_.ioBufferFrames;

  if (state_.setlist && context_.current && context_.current->entryIndex) {
    const int64_t index = *context_.current->entryIndex;
    if (index >= 0 && index < static_cast<int64_t>(state_.setlist->entries.size()))
      snap.atEnd = state_.setlist->entries[static_cast<size_t>(index)].atEnd;
  }
  snap.endFrame = endFrame();
  snap.currentEntryIndex = context_.current ? context_.current->entryIndex : std::nullopt;
  snap.tick = playedMap().tickAtSeconds(played);
  if (const auto part = state_.song.partIndex(snap.tick))
    snap.partIndex = static_cast<int64_t>(*part);
  if (state_.vampPartID) {
    const auto& parts = state_.song.parts;
    for (size_t i = 0; i < parts.size(); ++i)
      if (parts[i].id == *state_.vampPartID) snap.vampPartIndex = static_cast<int64_t>(i);
  }
  snap.musical = state_.song.tempoMap.position(snap.tick);
  const TimecodeDomain& domain =
      context_.current ? context_.current->song.timecode : state_.song.timecode;
  snap.timecode = Timecode::fromFrameCount(domain.frameCount(played), domain.rate);
  if (const auto jump = engine_.transport().pendingJump())
    snap.pendingJumpSeconds = warp.recorded(static_cast<double>(jump->targetFrame) / safeRate);
  snap.playedSeconds = played;
  snap.playedTime = warp;
  snap.playedRatio = warp.ratioAtRecorded(snap.positionSeconds);
  return snap;
}

}  // namespace tavrin
