#include "TavrinCore/transport/PendingJump.h"

#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

using namespace timemath;

int64_t PendingJump::holdDistance(int64_t lead, double sampleRate) {
  // Divide rather than multiply by 0.1, so that 44,105 Hz gives exactly
  // 4,410.5 and rounds away from zero.
  return saturatingAdd(saturatingMul(lead, 2), roundedInt64(sampleRate / 10.0));
}

PendingJump::RestagePlan PendingJump::restagePlan(int64_t jumpFireAt, int64_t now, int64_t lead,
                                                  double sampleRate, bool jumpIsPosted) {
  if (jumpFireAt < 0) return jumpIsPosted ? RestagePlan::afterTheJump : RestagePlan::intoTheJump;
  const int64_t untilFire = saturatingSub(jumpFireAt, now);
  if (untilFire >= holdDistance(lead, sampleRate)) return RestagePlan::holdTheJump;
  if (!jumpIsPosted) return RestagePlan::intoTheJump;
  if (untilFire >= lead) return RestagePlan::intoTheJump;
  return RestagePlan::afterTheJump;
}

PendingJump::Held::State PendingJump::Held::state(const TransportStatus& status) const {
  if (!status.isPlaying) return State::gone;
  if (jump.program != status.liveProgram) return State::gone;
  if (status.lastStageID == restage.stageID) return State::due;
  if (restage.program != status.liveProgram) return State::gone;
  if (status.pendingStageID == restage.stageID) return State::waiting;
  if (status.pendingStageID >= restage.stageID || status.lastStageID >= restage.stageID)
    return State::gone;  // a newer stage overtook the restage
  // The renderer may not have run a callback since the restage was posted.
  return saturatingAdd(restage.postedAtCallbacks, 1) >= status.callbacks ? State::waiting
                                                                         : State::gone;
}

std::optional<PendingJump> PendingJump::resolve(const std::optional<Request>& request,
                                                const TransportStatus& status) {
  if (!request || !status.isPlaying || request->program != status.liveProgram) return std::nullopt;
  if (status.pendingStageID == request->stageID)
    return PendingJump{request->targetFrame, status.pendingFireAt};
  // The renderer has had time to see it and does not hold it: it fired or was replaced.
  if (saturatingAdd(request->postedAtCallbacks, 1) < status.callbacks) return std::nullopt;
  if (status.pendingStageID < request->stageID && status.lastStageID < request->stageID)
    return PendingJump{request->targetFrame, request->fireAt};
  return std::nullopt;
}

std::optional<PendingJump> PendingJump::resolve(const std::optional<Request>& request,
                                                const std::optional<Held>& held,
                                                const TransportStatus& status) {
  if (held) {
    const Held::State state = held->state(status);
    if (state == Held::State::waiting || state == Held::State::due)
      return PendingJump{held->jump.targetFrame, held->jump.fireAt};
  }
  return resolve(request, status);
}

}  // namespace tavrin
