#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/engine/EngineSnapshot.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/song/LoopCount.h"
#include "TavrinCore/timebase/WarpTime.h"
#include "TavrinCore/transport/TransportConfig.h"

namespace tavrin {

// The engine's half of the conversation with the renderer: the song's
// played time, the configuration posted to the renderer, the poll that reads
// the renderer's status every 0.04 s and follows what moved, and the
// snapshot of the transport the interface draws from.
class EnginePoll : public EngineCollaborator {
 public:
  static constexpr double pollInterval = 0.04;
  // A snapshot's ring read retries while callbacks keep running across it.
  static constexpr int snapshotRetries = 500;

  EnginePoll(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Starts the poll timer; it holds the engine weakly.
  void startTimer();
  void stopTimer();
  // Runs from the poll timer while a song is current; returns the status it read.
  TransportStatus poll();
  int64_t polls() const { return polls_; }

  // ---- Played time of the current song ----
  WarpTime playedTime() const;
  double playedRatio() const;
  const TempoMap& playedMap() const;
  double longestTrackSeconds() const;
  int64_t playedFrame(double forSeconds) const;
  int64_t endFrame() const;
  double playedEndSeconds() const;
  double endSeconds() const;

  // ---- The configuration the renderer plays by ----
  // Builds a configuration of the current song and posts it to the renderer.
  void postConfig(bool discontinuity);
  // The configuration of a loaded song, built once and kept in it.
  std::shared_ptr<const TransportConfig> transportConfig(LoadedSong& song);
  // Frees the posted configurations the renderer has moved past.
  void releaseRetiredConfigs();
  // Frees what the renderer let go: the streamer's leftovers, configurations
  // and mixes.
  void housekeep();

  // ---- Published play state ----
  std::optional<LoopProgress> loopProgress() const;
  // Stops the set clock: the next play starts the set.
  void resetSetClock();
  // After the setlist was replaced: a different timecode plan or entry list
  // makes the show's timecode plan be worked out again.
  void noteSetlistChange(const std::optional<Setlist>& before);

  // ---- Snapshot ----
  // The current song's tracks, one per stem.
  const std::vector<TrackInfo>& trackInfos() const;
  Snapshot snapshot();

 private:
  // Fills a configuration from the song used and the engine's outputs.
  TransportConfig::Fields configFields(const Song& used, const LoadedSong* song, bool discontinuity,
                                       bool fromSyncOut);
  static bool twoCallbacksPast(int64_t value, const TransportStatus& status) {
    return value + 1 < status.callbacks;
  }

  std::optional<MainQueue::TimerId> pollTimer_;
  int64_t polls_ = 0;
  int64_t songEndsSeen_ = 0;
  int64_t lastSeekStageSeen_ = 0;
  mutable std::weak_ptr<LoadedSong> playedMapFor_;
  mutable TempoMap playedMapBase_;
  mutable WarpTime playedMapTime_;
  mutable TempoMap playedMapCache_;
  mutable std::vector<TrackInfo> infos_;
};

}  // namespace tavrin
