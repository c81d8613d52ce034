#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "TavrinCore/realtime/AtomicInt64.h"
#include "TavrinCore/transport/StemProgram.h"
#include "TavrinCore/transport/StreamSet.h"

namespace tavrin {

// The part of a loaded song's stem streamer the renderer reads: the four
// stream sets, the two stage words through which a prepared set is offered
// (for a seek and for a chain), the words through which the renderer reports
// the live and the retiring set, and the program list.
//
// Stage word: bit 0 ready, bit 1 taken, bits 2-3 the set index, bits 4 and
// up the stage id. Only the offering side stores a ready word; the renderer
// moves it to taken and back to 0 by compare-and-swap.
class StemStreamer {
 public:
  static constexpr int setCount = 4;
  static constexpr int64_t readyBit = 1;
  static constexpr int64_t takenBit = 2;

  explicit StemStreamer(double sampleRate);
  StemStreamer(const StemStreamer&) = delete;
  StemStreamer& operator=(const StemStreamer&) = delete;

  static int64_t stageWord(int64_t stageID, int setIndex) {
    return stageID * 16 + static_cast<int64_t>(setIndex) * 4 + readyBit;
  }
  static int64_t stageIDOf(int64_t word) { return word >> 4; }
  static int setIndexOf(int64_t word) { return static_cast<int>((word >> 2) & 3); }

  // Main thread.
  std::shared_ptr<StemProgram> addProgram(size_t tracks);
  void removeProgram(const StemProgram* program);
  // The first program of the list (the one installed when the renderer is
  // attached), or null.
  std::shared_ptr<StemProgram> firstProgram() const;

  // Offering side (the stem reader thread): fills the set's fields and
  // publishes it in the seek (chain = false) or chain word. The caller has
  // reset and pre-filled the set's rings.
  void offer(bool chain, int64_t stageID, int setIndex, int64_t songStartFrame,
             const StemProgram* program, const class TransportConfig* config);

  StreamSet& set(int index) { return *sets_[static_cast<size_t>(index & 3)]; }
  const double sampleRate;
  // Three seconds of frames per ring.
  const int64_t ringCapacity;

  AtomicInt64 stageState;
  AtomicInt64 chainState;
  AtomicInt64 liveSet;
  // Index + 1 of the set being faded out (0: none).
  AtomicInt64 retireState;

 private:
  std::array<std::unique_ptr<StreamSet>, setCount> sets_;
  mutable std::mutex lock_;  // the program list; never taken on the render thread
  std::vector<std::shared_ptr<StemProgram>> programs_;
  int64_t nextProgramID_ = 1;
};

}  // namespace tavrin
