#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/players/NextJump.h"
#include "TavrinCore/song/SongPart.h"
#include "TavrinCore/timebase/Quantization.h"
#include "TavrinCore/transport/PendingJump.h"
#include "TavrinCore/transport/TransportConfig.h"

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
  // Withdraws every jump the renderer may still play. False (and nothing
  // reported or cleared) when none waits or the renderer's ring refused the
  // withdrawal.
  bool cancelJump();
  int64_t jumpCancelsRequested() const { return jumpCancelsRequested_; }
  int64_t confirmedJumpCancels() const { return confirmedJumpCancels_; }

  // A posted request the renderer may still play: it holds its stage, or
  // has not had a callback to take it yet.
  static bool isPending(const PendingJump::Request& request, const TransportStatus& status);
  bool jumpWaiting(const TransportStatus& status) const;
  std::optional<PendingJump> pendingJump() const;
  std::optional<double> pendingJumpSeconds() const;
  // Where a jump aimed at song seconds lands (on the landing grid while
  // playing).
  double landingSeconds(double seconds) const;
  // The next jump readers are told about: a requested jump first, else what
  // the armed event plans.
  std::optional<NextJump> nextJump(const TransportStatus& status, bool reading) const;
  std::optional<NextJump> nextJump() const;
  const std::optional<PendingJump::Request>& jumpRequest() const { return jumpRequest_; }

  // The posted jump a restage must keep (true: the jump request; false: the
  // held jump), or none.
  std::optional<std::pair<PendingJump::Request, bool>> jumpToKeep(
      const TransportStatus& status) const;
  // Posts a kept jump again into the restaged program, on the next line when
  // its own has passed; the new stage id, 0 when nothing was posted.
  int64_t requantizePendingJump(const PendingJump::Request& request,
                                std::shared_ptr<const TransportConfig> config);
  void setHeldJump(std::optional<PendingJump::Held> held) { heldJump_ = std::move(held); }

  // Poll duties: what the renderer did with withdrawn jumps; forgetting part
  // ends spent in an earlier timeline.
  void pollJumpCancels(const TransportStatus& status);
  void absorbTransportStatus(const TransportStatus& status);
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
  // A command sent past this class (the chase's): the renderer's playing
  // state wins again only two callbacks after `callbacks`.
  void noteCommandSent(int64_t callbacks) { callbacksAtLastCommand_ = callbacks; }
  // Two callbacks past: the renderer has surely run a whole callback since.
  static bool twoCallbacksPast(int64_t value, const TransportStatus& status) {
    return value + 1 < status.callbacks;
  }

 private:
  int64_t stoppedSongFrame_ = 0;
  // The in-song jump last posted to fire on a line.
  std::optional<PendingJump::Request> jumpRequest_;
  std::optional<PendingJump::Held> heldJump_;
  int64_t jumpCancelsRequested_ = 0;
  int64_t confirmedJumpCancels_ = 0;
  int64_t seekCancelsSeen_ = 0;
  int64_t lateSeekCancelsSeen_ = 0;
  std::optional<uint64_t> generationSeen_;
  std::optional<int32_t> programSeen_;
  int64_t callbacksAtLastCommand_ = 0;
  double countInBeatSeconds_ = 0.0;
  bool ringFullLogged_ = false;

  // The playhead as a tick of the played map.
  int64_t playheadTick() const;
};

}  // namespace tavrin
