#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "TavrinCore/engine/ArmedEvent.h"
#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/players/NextJump.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/song/PartEnd.h"

namespace tavrin {

// What the renderer fires next: armed song ends, part ends, markers, loops
// and the cycle, their labels, and what the engine does once one fired or
// stopped the transport.
class EngineArming : public EngineCollaborator {
 public:
  EngineArming(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Works out what happens next and hands it to the renderer as one chain.
  void rearm();
  // Drops the armed event (and its published ids) so that the next rearm()
  // sends its chain again even when the event comes out the same.
  void clearArmedEvent();
  // The readable line of an armed event ("stop at the song end (00:04.000)").
  std::string describeArmedEvent(const ArmedEvent& event) const;
  // The name of the shown song's part with that id between apostrophes.
  std::string quotedPartName(const Uuid& partID) const;
  // Publishes the ids of an armed marker and an armed part end.
  void publishArmedIDs();

  // The entry made current after a part end that stops.
  static std::optional<int64_t> entryAfter(const PartEnd& partEnd,
                                           const std::optional<Setlist>& setlist,
                                           std::optional<int64_t> current);
  // The entry a song end continues into.
  static std::optional<int64_t> entryAfter(const SongEnd& songEnd,
                                           const std::optional<Setlist>& setlist,
                                           std::optional<int64_t> current);
  // The entry with that id, unless it is (the song of) the current entry.
  static std::optional<int64_t> entryAfter(const Uuid& entryID, const Setlist& setlist,
                                           std::optional<int64_t> current);

  // Poll duty: the renderer switched by itself (a chain fired).
  void pollFiredEvents(const TransportStatus& status);
  void handleFiredEvents(const TransportStatus& status);
  // Poll duty: the renderer stopped by itself at an armed event.
  void handleEventStop();

  // The armed event in musical terms for readers on stage; none for loops,
  // the cycle and when nothing is armed.
  std::optional<NextJump> plannedJump(bool reading) const;

  const std::optional<ArmedEvent>& armedEvent() const { return armedEvent_; }
  int64_t chainFiresSeen() const { return chainFiresSeen_; }
  int64_t armedChainStageID() const { return armedChainStageID_; }
  // The staging armed as the chain target (program, frame); none when no
  // chain is armed.
  const std::optional<std::pair<int64_t, int64_t>>& armedStagingKey() const {
    return armedStagingKey_;
  }
  void clearArmedStaging() {
    armedStagingKey_.reset();
    armedChainStageID_ = 0;
  }
  const std::set<Uuid>& spentPartEnds() const { return spentPartEnds_; }
  // A new pass through the song: part ends may fire again.
  void clearSpentPartEnds() { spentPartEnds_.clear(); }

 private:
  struct StopThenLatch {
    int64_t program = 0;
    int64_t frame = 0;
    Uuid part;
    int64_t entry = -1;
  };

  // Song frame of a tick on the current song's played map.
  int64_t frame(int64_t tick) const;
  int64_t currentProgramID() const;
  std::string entryTitle(int64_t index) const;
  std::string nextSongName() const;
  void finishStop() { stopThenLatch_.reset(); }

  std::optional<ArmedEvent> armedEvent_;
  int64_t armedChainStageID_ = 0;
  std::optional<std::pair<int64_t, int64_t>> armedStagingKey_;
  std::optional<StopThenLatch> stopThenLatch_;
  std::set<Uuid> spentPartEnds_;
  int64_t chainFiresSeen_ = 0;
};

}  // namespace tavrin
