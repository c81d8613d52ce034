#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "TavrinCore/guide/GuideTables.h"

namespace tavrin {

// Plays the spoken guide on the render thread: the cue words of the song being
// played, and the numbers of a count-in. One word at a time; the next cue cuts
// the previous word with a 2 ms fade. A word started in one block goes on
// unchanged in the next ones through the latch, so block boundaries never
// change the sound.
class GuideSynth {
 public:
  using WordID = GuideTable::WordID;
  static constexpr int64_t clearedLatch = std::numeric_limits<int64_t>::min();
  // A seek or chain argument of -1 gives no word.
  static constexpr WordID noWord = -1;

  GuideSynth() = default;

  // Render thread: no allocation, no locks. Words that began before the current
  // block stay silent after this (called when playback lands somewhere new).
  void clearLatch() noexcept { latchOnset_ = clearedLatch; }

  // Render thread. Adds the cue words due in song frames
  // startFrame ..< startFrame + frames into `into`.
  void render(const GuideTables& tables, const GuideTable& table, int64_t startFrame,
              int64_t frames, int64_t land, int64_t chainFrame, WordID chainWord, int64_t seekFrame,
              WordID seekWord, float gain, float* into) noexcept;

  // Render thread. Adds the count-in numbers due in output samples
  // from ..< from + frames; the count-in ends (the song starts) at fireAt.
  void renderCountIn(const GuideTables& tables, int64_t fireAt, int64_t beats, double beatFrames,
                     int64_t perBar, int64_t lastCut, int64_t from, int64_t frames, float gain,
                     float* into) noexcept;

  // Realtime safe: the first cue at or after the frame whose word has a clip.
  static std::optional<int64_t> firstSpokenOnset(const GuideTable& table, const GuideTables& tables,
                                                 int64_t atOrAfter) noexcept;

  int64_t latchOnset() const { return latchOnset_; }
  WordID latchWord() const { return latchWord_; }
  int64_t wordsStarted() const { return wordsStarted_; }

 private:
  int64_t latchOnset_ = clearedLatch;
  WordID latchWord_ = GuideTable::silent;
  int64_t wordsStarted_ = 0;
};

}  // namespace tavrin
