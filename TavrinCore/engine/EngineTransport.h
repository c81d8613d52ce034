#pragma once

#include <cstdint>
#include <optional>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/song/SongPart.h"
#include "TavrinCore/timebase/Quantization.h"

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
  // Stages `song` at `frame` in stage 0 and seeks there. Quantized while
  // playing: the seek fires on the next line of the launch quantization.
  void stageSeek(const LoadedSong& song, int64_t frame, bool quantized = false);

  // Seeks in the current song (the stopped position without one). While
  // playing they fire on the launch grid like any jump.
  void seek(int64_t toTick);
  void seek(int64_t bar, int64_t beat);
  void seekToSeconds(double seconds);
  void returnToStart();
  // The output sample of the next reachable line of the quantization; none
  // while the renderer does not play.
  std::optional<int64_t> nextQuantizedFireSample(const Quantization& quantization) const;
  // Withdraws a seek the renderer holds and has not fired. False (and
  // nothing reported) when none waits or the renderer's ring refused it.
  bool cancelJump();
  // The part of the shown song under the playhead.
  std::optional<SongPart> currentPart() const;
  // Jumps (seeks) to a part's start; an endless vamp on another part follows.
  void jumpToPart(const Uuid& id);
  void jumpToPart(int64_t index);
  void nextPart();
  // Back to the part's own start, or within its first beat to the one before.
  void previousPart();
  // Where a stopped song stands, as the renderer left it.
  void setStoppedSongFrame(int64_t frame) { stoppedSongFrame_ = frame; }
  int64_t callbacksAtLastCommand() const { return callbacksAtLastCommand_; }
  // Two callbacks past: the renderer has surely run a whole callback since.
  static bool twoCallbacksPast(int64_t value, const TransportStatus& status) {
    return value + 1 < status.callbacks;
  }

 private:
  int64_t stoppedSongFrame_ = 0;
  // The last seek posted to fire on a line, until it fired or was withdrawn.
  int64_t waitingSeekStage_ = 0;
  int64_t callbacksAtLastCommand_ = 0;
  double countInBeatSeconds_ = 0.0;
  bool ringFullLogged_ = false;

  // The playhead as a tick of the played map.
  int64_t playheadTick() const;
};

}  // namespace tavrin
