#pragma once

#include <functional>
#include <map>
#include <optional>

#include "TavrinCore/platform/Published.h"
#include "TavrinCore/rig/RigServer.h"
#include "TavrinCore/rig/wire/RigClock.h"

namespace tavrin {

// What the rig publisher needs of the engine. The multitrack engine
// implements it; tests use a fake. Main thread only.
class RigEngine {
 public:
  virtual ~RigEngine() = default;

  virtual RigClock rigClock() = 0;
  // The current song, the upcoming song and the setlist as satellites receive
  // them (score lanes with their load errors; the publisher fills in each
  // lane's blob from scoreBlobs()); nothing when there is none.
  virtual std::optional<RigSong> rigSong() = 0;
  virtual std::optional<RigSong> rigUpcomingSong() = 0;
  virtual std::optional<RigSetlistInfo> rigSetlistInfo() = 0;
  virtual std::optional<RigStageMessage> stageMessage() = 0;
  // One blob per loaded score lane.
  virtual std::map<Uuid, ScoreBlob> scoreBlobs() = 0;
  // A player's marks on the PDF lanes of the current song, one blob per lane.
  virtual std::map<Uuid, ScoreBlob> marksBlobs(const Uuid& player) = 0;

  // Carries out a remote action. The application routes it through the
  // remote command gate (RemoteCommands::perform): `command` actions run only
  // as stage-safe commands through the dispatcher, the rest go to the engine.
  virtual void performRemote(const RemoteAction& action) = 0;
  // Stores a satellite's display settings in the show's player (one setlist
  // edit, saved like every setlist edit).
  virtual void applyPlayerDisplay(const RigDisplayUpdate& update) = 0;
  // Hands uploaded marks to the marks store.
  virtual void acceptMarks(const RigMarks& marks) = 0;

  // Called after each change of what satellites show (song, setlist, entry,
  // tracks, upcoming song, stage message, tempo return, stage tempo changes,
  // show timecode, score loads); never for the current value.
  virtual Subscription onStateChange(std::function<void()> changed) = 0;
  // Called with a player whose marks changed (none: every player).
  virtual Subscription onMarksChange(std::function<void(const std::optional<Uuid>&)> changed) = 0;
};

}  // namespace tavrin
