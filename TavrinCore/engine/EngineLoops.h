#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "TavrinCore/engine/ArmedEvent.h"
#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/rig/MarkerOSCSender.h"
#include "TavrinCore/song/ActionMarker.h"

namespace tavrin {

// Cycle, vamp and repeat. A vamp (a part) and a repeat (bars) share one slot
// and one counter of plays: counts are plays in all (1...999), none is
// endless, a repeat is never endless. Every change drops the armed event and
// re-arms, so the renderer follows.
class EngineLoops : public EngineCollaborator {
 public:
  EngineLoops(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  static constexpr int64_t maximumCount = 999;

  // ---- Cycle ----
  void setCycleRange(std::optional<std::pair<int64_t, int64_t>> range);
  void setCycleEnabled(bool enabled);

  // ---- Vamp and repeat ----
  bool vampOn() const { return state_.vampPartID || state_.repeatRange; }
  // The looped tick range of the vamp or repeat in force.
  std::optional<std::pair<int64_t, int64_t>> vampRange() const;
  std::optional<std::pair<int64_t, int64_t>> loopRange() const;
  // The play under way, counted from 1.
  int64_t vampPass() const { return state_.loopEntered ? state_.vampLoops + 1 : 1; }

  void setVamp(std::optional<Uuid> part, std::optional<int64_t> count, bool fromAction);
  void setVampCount(std::optional<int64_t> count);
  void setRepeat(int64_t fromBar, int64_t throughBar, int64_t count, bool fromAction);
  void toggleVamp();
  void setVamp(bool on);
  void vampCurrentPart(std::optional<int64_t> count);
  void vampMore();
  void vampFewer();
  void toggleVampInfinite();
  // Whole bars fromBar...throughBar as shown to the user, as ticks; none when
  // empty.
  std::optional<std::pair<int64_t, int64_t>> tickRange(int64_t fromBar, int64_t throughBar) const;
  // Ends the vamp or repeat in force, without a log line or a re-arm.
  void clearVamp();

  // The loop the renderer is to play next, looking ahead from song frame
  // `from`: the vamp in force, else the nearest repeat or vamp marker.
  std::optional<LoopSource> loopSource(int64_t from) const;

  // Poll duty: notices the playhead leaving the loop.
  void countLoopPass(const TransportStatus& status);

  // Poll duty: carries out the vamp, repeat, OSC, display and vamp-off
  // markers of the song frames played since the last poll, in song order.
  void fireMarkerActions(const TransportStatus& status);
  void performMarkerAction(const ActionMarker& marker);
  // Sends one OSC message of a marker; false (nothing sent) when its host or
  // port cannot be used.
  bool sendOSC(const MarkerAction::Osc& action);
  // Song frame up to which markers were looked at; -1 while nothing plays.
  int64_t polledFrame() const { return polledFrame_; }

  // Assignments with their side effects (a change resets the loop counters).
  void assignVampPartID(std::optional<Uuid> id);
  void assignRepeatRange(std::optional<std::pair<int64_t, int64_t>> range);

 private:
  void rearm();
  int64_t frameOfTick(int64_t tick) const;

  int64_t polledFrame_ = -1;
  uint64_t polledGeneration_ = 0;
  // Made with the first OSC marker that fires.
  std::unique_ptr<MarkerOSCSender> osc_;
};

}  // namespace tavrin
