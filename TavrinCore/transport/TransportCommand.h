#pragma once

#include <cstdint>
#include <optional>

namespace tavrin {

// What the main thread asks of the transport. Copied by value through the
// renderer's command ring; the render thread keeps the newest of each kind
// pending until it fires.
struct TransportCommand {
  enum class Kind : uint8_t { play = 1, stop = 2, seek = 3, chain = 4, cancelSeek = 5 };

  static int64_t rawValue(Kind kind) { return static_cast<int64_t>(kind); }
  static std::optional<Kind> kindFromRaw(int64_t raw) {
    if (raw < 1 || raw > 5) return std::nullopt;
    return static_cast<Kind>(raw);
  }

  TransportCommand() = default;
  explicit TransportCommand(Kind kind) : kind(kind) {}

  Kind kind = Kind::stop;
  // The stage a seek or chain lands on; for cancelSeek the stage withdrawn.
  int64_t stageID = 0;
  // Sample on the renderer's timeline to fire at; negative: at once.
  int64_t fireAt = -1;
  // Host time (HostClock nanoseconds) the command was issued at; 0: none.
  uint64_t hostTime = 0;
  // Song frame a seek aims at (reported only).
  int64_t targetFrame = 0;
  // Chain: song frame of the live program at which it fires; seek and chain:
  // where the outgoing program's overlap is measured. A chain with a negative
  // end withdraws the pending chain.
  int64_t endFrame = -1;
  int32_t countInBeats = 0;
  double countInBeatFrames = 0.0;
  int32_t countInBeatsPerBar = 4;
  float countInGain = 0.0f;
  // Spoken guide word of the count-in, or the word the guide switches to at a
  // seek or chain (-1: none).
  int32_t guideWord = -1;
  // Chain: the word spoken again at endFrame when the chain loops in place.
  int32_t guideWordAfter = -1;
  // A seek or chain landing where the timeline would have been anyway keeps
  // click, guide and count-in running.
  bool continuous = false;
  int64_t retireFrames = 0;
  int64_t retireLimitFrame = -1;
};

}  // namespace tavrin
