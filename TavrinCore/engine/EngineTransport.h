#pragma once

#include <cstdint>
#include <optional>

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// Play, stop, staging, seeks and where the playhead is.
class EngineTransport : public EngineCollaborator {
 public:
  EngineTransport(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Starts the transport; `countIn` true forces a count-in, false forbids it,
  // none lets the song decide (only at its very start).
  void play(std::optional<bool> countIn = std::nullopt);
  void stop();
  void togglePlay();
  bool isCountingIn() const;
  // Where the playhead is in the current song, in frames.
  int64_t currentSongFrame() const;
  // The song end, in frames of the output rate (0 with no song).
  int64_t endFrame() const;

  // Hands a command to the renderer. A refused push publishes and records
  // nothing; one line says so until a command goes through again.
  bool pushCommand(const TransportCommand& command, const char* what);
  // The earliest output sample a command can still take effect at.
  static int64_t safeLead(const TransportStatus& status);
  // Stages `song` at `frame` in stage 0 and seeks there.
  void stageSeek(const LoadedSong& song, int64_t frame);
  // Where a stopped song stands, as the renderer left it.
  void setStoppedSongFrame(int64_t frame) { stoppedSongFrame_ = frame; }
  int64_t callbacksAtLastCommand() const { return callbacksAtLastCommand_; }
  // A command sent past this class (the chase's): the renderer's playing
  // state wins again only two callbacks after `callbacks`.
  void noteCommandSent(int64_t callbacks) { callbacksAtLastCommand_ = callbacks; }
  // Two callbacks past: the renderer has surely run a whole callback since.
  static bool twoCallbacksPast(int64_t value, const TransportStatus& status) {
    return value + 1 < status.callbacks;
  }
  // Where the song stands while stopped (what currentSongFrame() gives then).
  int64_t stoppedSongFrame() const { return stoppedSongFrame_; }
  // One count-in beat of the last play posted with a count-in, in seconds.
  double countInBeatSeconds() const { return countInBeatSeconds_; }

 private:
  int64_t stoppedSongFrame_ = 0;
  int64_t callbacksAtLastCommand_ = 0;
  double countInBeatSeconds_ = 0.0;
  bool ringFullLogged_ = false;
};

}  // namespace tavrin
