#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/rig/wire/RigClock.h"
#include "TavrinCore/rig/wire/RigSong.h"
#include "TavrinCore/song/LoopCount.h"
#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// One complete reading of where the show stands at one rig host time. A pure
// function of the song and the two clocks: no state carries from one reading
// to the next.
struct RigPosition {
  double seconds = 0;
  MusicalPosition musical;
  Timecode timecode;
  double bpm = 0;
  bool isPlaying = false;
  bool isArmed = false;
  std::string songName;
  int32_t songIndex = -1;
  int32_t pendingIndex = -1;
  double endSeconds = 0;
  double lengthSeconds = 0;
  int64_t tick = 0;
  std::optional<int> partIndex;
  std::optional<int> vampPartIndex;
  std::optional<CountInState> countIn;
  std::optional<LoopProgress> loop;
  RigNextJump nextJump;
  uint64_t generation = 0;
  Uuid songID;
  int64_t rigHostNs = 0;
  int64_t setStartHostNs = 0;

  // The song the caller holds for a setlist entry, or null; valid for the
  // call. A plain reference to the caller's callable (no copy, no
  // allocation): it must outlive the Retiring.
  class Retiring {
   public:
    Retiring() = default;
    Retiring(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Retiring> &&
                                                !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
    Retiring(const F& f)
        : context_(&f), call_([](const void* c, int32_t entry) -> const RigSong* {
            return (*static_cast<const F*>(c))(entry);
          }) {}
    const RigSong* operator()(int32_t entry) const { return call_(context_, entry); }
    explicit operator bool() const { return call_ != nullptr; }

   private:
    const void* context_ = nullptr;
    const RigSong* (*call_)(const void*, int32_t) = nullptr;
  };

  // The plain reading: `clock` gives the run (time, playing, generation, next
  // jump), `latest` what changes without a new run.
  RigPosition(const RigSong& song, const RigClock& clock, const RigClock& latest,
              int64_t atRigHostNs);
  RigPosition() = default;

  // What the screen shows: the retiring song during the first half of a
  // crossfade, else the plain reading.
  static RigPosition showing(const RigSong& song, const RigClock& clock, const RigClock& latest,
                             int64_t atRigHostNs, const Retiring& retiring,
                             std::optional<uint64_t> retiringGeneration);

  // Inline: every reading asks.
  static std::optional<LoopProgress> loopProgress(const RigClock& clock) {
    // No count: an endless vamp when a vamp part is set, else nothing runs.
    if (clock.loopCount < 0) {
      if (clock.vampPartIndex < 0) return std::nullopt;
      return LoopProgress{false, std::nullopt, 0};
    }
    // A count without a vamp part is a repeat of bars; 0 counts endlessly.
    LoopProgress p;
    p.isRepeat = clock.vampPartIndex < 0;
    if (clock.loopCount > 0) p.count = clock.loopCount;
    p.pass = std::max(clock.loopPass, 0);
    return p;
  }

  bool operator==(const RigPosition&) const = default;

 private:
  // Every field that follows from the seconds on one song is initialised in
  // place from what the lookups return, never assigned from a temporary: a
  // temporary copied right after the callee wrote it stalls each reading.
  // `live` (the latest clock) adds the count-in and loop; none for the
  // retiring song of a crossfade.
  RigPosition(const RigSong& song, double seconds, const RigClock* live, int64_t atRigHostNs);
  RigPosition(const RigSong& song, double seconds, TempoMap::TickAndTempo at, const RigClock* live,
              int64_t atRigHostNs);
};

}  // namespace tavrin
