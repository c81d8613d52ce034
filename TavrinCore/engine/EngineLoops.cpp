// Cycle, vamp and repeat: the loop state the armed events are made from.
#include "TavrinCore/engine/EngineLoops.h"

#include <fmt/format.h>

#include <algorithm>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/rig/MarkerOSCSender.h"
#include "TavrinCore/song/LaneText.h"
#include "TavrinCore/song/LoopCount.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace {

namespace t = texts::engine;

std::string countText(std::optional<int64_t> count) {
  return count ? std::to_string(*count) + "×" : std::string(t::kEndless);
}

// Tick of a bar index (counted from 0) on the map's meter table; saturates
// rather than overflowing for bars far past any song.
int64_t barIndexTick(const TempoMap& map, int64_t index) {
  const auto& table = map.meterTable();
  const TempoMap::MeterSegment* segment = nullptr;
  for (const auto& s : table) {
    if (s.startBarIndex > index) break;
    segment = &s;
  }
  if (!segment) return 0;
  return timemath::saturatingAdd(
      segment->startTick,
      timemath::saturatingMul(index - segment->startBarIndex, segment->ticksPerBar));
}

const char* displayText(const std::optional<DisplayKind>& kind) {
  if (!kind) return t::kDisplayAsUsual;
  switch (*kind) {
    case DisplayKind::chart:
      return t::kDisplayChart;
    case DisplayKind::lyrics:
      return t::kDisplayLyrics;
    case DisplayKind::chordsLyrics:
      return t::kDisplayChordsLyrics;
    case DisplayKind::score:
      return t::kDisplayScore;
    case DisplayKind::giant:
      return t::kDisplayGiant;
    case DisplayKind::remote:
      return t::kDisplayRemote;
  }
  return t::kDisplayAsUsual;
}

}  // namespace

void EngineLoops::rearm() {
  engine_.arming().clearArmedEvent();
  engine_.arming().rearm();
}

int64_t EngineLoops::frameOfTick(int64_t tick) const {
  const TempoMap& map = context_.current ? context_.current->song.tempoMap : state_.song.tempoMap;
  return timemath::roundedInt64(state_.outputSampleRate * map.seconds(std::max<int64_t>(tick, 0)));
}

// ---------------------------------------------------------------- cycle

void EngineLoops::setCycleRange(std::optional<std::pair<int64_t, int64_t>> range) {
  if (range == state_.cycleRange) return;
  state_.cycleRange = range;
  state_.cycleLoops = 0;
  if (state_.cycleEnabled) rearm();
}

void EngineLoops::setCycleEnabled(bool enabled) {
  if (enabled == state_.cycleEnabled) return;
  state_.cycleEnabled = enabled;
  state_.cycleLoops = 0;
  rearm();
}

// ---------------------------------------------------------------- vamp state

void EngineLoops::assignVampPartID(std::optional<Uuid> id) {
  if (id == state_.vampPartID) return;
  state_.vampPartID = id;
  state_.vampLoops = 0;
  state_.loopEntered = false;
}

void EngineLoops::assignRepeatRange(std::optional<std::pair<int64_t, int64_t>> range) {
  if (range == state_.repeatRange) return;
  state_.repeatRange = range;
  state_.vampLoops = 0;
  state_.loopEntered = false;
}

void EngineLoops::clearVamp() {
  assignVampPartID(std::nullopt);
  assignRepeatRange(std::nullopt);
  state_.vampCount.reset();
  state_.vampLoops = 0;
  state_.loopEntered = false;
}

std::optional<std::pair<int64_t, int64_t>> EngineLoops::vampRange() const {
  if (state_.vampPartID) {
    const auto part = state_.song.part(*state_.vampPartID);
    if (part && part->startTick < part->endTick) return std::pair{part->startTick, part->endTick};
  }
  return state_.repeatRange;
}

std::optional<std::pair<int64_t, int64_t>> EngineLoops::loopRange() const {
  if (!vampOn()) return std::nullopt;
  return vampRange();
}

std::optional<std::pair<int64_t, int64_t>> EngineLoops::tickRange(int64_t fromBar,
                                                                  int64_t throughBar) const {
  const TempoMap& map = state_.song.tempoMap;
  const int64_t first =
      std::max<int64_t>(timemath::saturatingSub(fromBar, map.firstBarNumber()), 0);
  const int64_t end = std::max<int64_t>(
      timemath::saturatingSub(timemath::saturatingAdd(throughBar, 1), map.firstBarNumber()), 0);
  const int64_t start = std::max<int64_t>(barIndexTick(map, first), 0);
  const int64_t stop = std::max<int64_t>(barIndexTick(map, end), 0);
  if (stop <= start) return std::nullopt;
  return std::pair{start, stop};
}

// ---------------------------------------------------------------- operations

void EngineLoops::setVamp(std::optional<Uuid> part, std::optional<int64_t> count, bool fromAction) {
  std::optional<SongPart> resolved;
  if (part) resolved = state_.song.part(*part);
  if (!resolved) {
    if (vampOn()) {
      clearVamp();
      context_.appendLog(t::kVampOff);
      rearm();
    }
    return;
  }
  if (resolved->id == state_.vampPartID) {
    if (!fromAction && count != state_.vampCount) setVampCount(count);
    return;
  }
  if (count && *count <= 1) {
    context_.appendLog(fmt::format(fmt::runtime(t::kVampOnePlay), *count));
    return;
  }
  const std::optional<int64_t> plays =
      count ? std::optional(std::min(*count, maximumCount)) : std::nullopt;
  assignRepeatRange(std::nullopt);
  state_.vampCount = plays;
  assignVampPartID(resolved->id);
  context_.appendLog(fmt::format(fmt::runtime(t::kVampOn), resolved->name, countText(plays)));
  rearm();
}

void EngineLoops::setVampCount(std::optional<int64_t> count) {
  if (!vampOn()) return;
  if (!count && state_.repeatRange) {
    context_.appendLog(t::kRepeatNeverEndless);
    return;
  }
  const std::optional<int64_t> plays =
      count ? std::optional(std::min(std::max({*count, vampPass(), int64_t{1}}), maximumCount))
            : std::nullopt;
  if (plays == state_.vampCount) return;
  state_.vampCount = plays;
  context_.appendLog(fmt::format(fmt::runtime(t::kLoopCount),
                                 state_.repeatRange ? t::kRepeat : t::kVamp, countText(plays),
                                 vampPass()));
  rearm();
}

void EngineLoops::setRepeat(int64_t fromBar, int64_t throughBar, int64_t count, bool fromAction) {
  const auto range = tickRange(fromBar, throughBar);
  if (!range) return;
  if (state_.repeatRange != range) {
    if (count <= 1) {
      context_.appendLog(fmt::format(fmt::runtime(t::kRepeatOnePlay), count));
      return;
    }
    const int64_t plays = std::min(count, maximumCount);
    assignVampPartID(std::nullopt);
    state_.vampCount = plays;
    assignRepeatRange(range);
    context_.appendLog(fmt::format(fmt::runtime(t::kRepeatOn), fromBar, throughBar, plays));
    rearm();
    return;
  }
  if (!fromAction && std::optional(count) != state_.vampCount) setVampCount(count);
}

void EngineLoops::toggleVamp() {
  if (vampOn()) {
    setVamp(std::nullopt, std::nullopt, false);
  } else {
    const auto part = engine_.transport().currentPart();
    setVamp(part ? std::optional(part->id) : std::nullopt, std::nullopt, false);
  }
}

void EngineLoops::setVamp(bool on) {
  if (on && vampOn()) return;
  if (on) {
    const auto part = engine_.transport().currentPart();
    setVamp(part ? std::optional(part->id) : std::nullopt, std::nullopt, false);
  } else {
    setVamp(std::nullopt, std::nullopt, false);
  }
}

void EngineLoops::vampCurrentPart(std::optional<int64_t> count) {
  if (vampOn()) {
    setVampCount(count);
    return;
  }
  const auto part = engine_.transport().currentPart();
  setVamp(part ? std::optional(part->id) : std::nullopt, count, false);
}

void EngineLoops::vampMore() {
  if (vampOn()) {
    setVampCount(LoopCount::more(state_.vampCount, vampPass()));
    return;
  }
  const auto part = engine_.transport().currentPart();
  setVamp(part ? std::optional(part->id) : std::nullopt, 2, false);
}

void EngineLoops::vampFewer() {
  if (!vampOn() || !state_.vampCount) return;
  setVampCount(std::min(std::max({*state_.vampCount - 1, vampPass(), int64_t{1}}), maximumCount));
}

void EngineLoops::toggleVampInfinite() {
  if (!vampOn() || state_.repeatRange) return;
  if (!state_.vampCount) {
    setVampCount(std::max(vampPass() + 1, state_.lastFiniteVampCount.value_or(0)));
  } else {
    state_.lastFiniteVampCount = state_.vampCount;
    setVampCount(std::nullopt);
  }
}

// ---------------------------------------------------------------- loop source

std::optional<LoopSource> EngineLoops::loopSource(int64_t from) const {
  if (const auto range = vampRange()) {
    if (state_.vampCount && state_.vampLoops >= *state_.vampCount - 1) return std::nullopt;
    return LoopSource{state_.vampPartID, range->first, range->second, state_.vampCount};
  }
  const Song& song = state_.song;
  std::optional<LoopSource> best;
  for (const auto& marker : song.enabledMarkers()) {
    std::optional<LoopSource> candidate;
    if (const auto* repeat = std::get_if<MarkerAction::RepeatBars>(&marker.action.value)) {
      const TempoMap& map = song.tempoMap;
      const auto index = [&map](int64_t bar) {
        return std::max<int64_t>(timemath::saturatingSub(bar, map.firstBarNumber()), 0);
      };
      const int64_t lower = barIndexTick(map, index(repeat->fromBar));
      const int64_t upper =
          barIndexTick(map, index(timemath::saturatingAdd(repeat->throughBar, 1)));
      if (upper <= lower) continue;
      candidate = LoopSource{std::nullopt, lower, upper, repeat->count};
    } else if (const auto* vamp = std::get_if<MarkerAction::Vamp>(&marker.action.value)) {
      const auto part = song.part(vamp->part);
      if (!part || part->startTick >= part->endTick) continue;
      candidate = LoopSource{part->id, part->startTick, part->endTick, vamp->count};
    } else {
      continue;
    }
    if (candidate->count && *candidate->count <= 1) continue;
    const int64_t markerFrame = frameOfTick(marker.tick);
    if (!(from <= markerFrame && markerFrame < frameOfTick(candidate->upper))) continue;
    if (!best || candidate->upper < best->upper) best = candidate;
  }
  return best;
}

// ---------------------------------------------------------------- marker actions

void EngineLoops::fireMarkerActions(const TransportStatus& status) {
  if (!status.isPlaying || !context_.current || !context_.current->program ||
      context_.current->program->id != status.liveProgram) {
    polledFrame_ = -1;
    return;
  }
  const int64_t end = timemath::saturatingAdd(
      status.anchorSongFrame,
      status.lastRenderSample + status.lastRenderFrames - status.anchorSample);
  int64_t start = status.anchorSongFrame;
  if (status.generation == polledGeneration_ && polledFrame_ >= 0 && polledFrame_ <= end)
    start = polledFrame_;
  polledGeneration_ = status.generation;
  polledFrame_ = end;
  if (start >= end) return;
  for (const auto& marker : state_.song.enabledMarkers()) {
    const auto& action = marker.action.value;
    if (!(std::holds_alternative<MarkerAction::Vamp>(action) ||
          std::holds_alternative<MarkerAction::RepeatBars>(action) ||
          std::holds_alternative<MarkerAction::Osc>(action) ||
          std::holds_alternative<MarkerAction::Display>(action) ||
          std::holds_alternative<MarkerAction::VampOff>(action)))
      continue;
    const int64_t frame = frameOfTick(marker.tick);
    if (start <= frame && frame < end) performMarkerAction(marker);
  }
}

void EngineLoops::performMarkerAction(const ActionMarker& marker) {
  state_.markersFired += 1;
  const std::optional<std::string> label = LaneText::label(marker.action, state_.song.parts);
  if (label != state_.lastMarkerLabel) state_.lastMarkerLabel = label;
  const auto& action = marker.action.value;
  if (const auto* vamp = std::get_if<MarkerAction::Vamp>(&action)) {
    setVamp(vamp->part, vamp->count, true);
  } else if (const auto* repeat = std::get_if<MarkerAction::RepeatBars>(&action)) {
    setRepeat(repeat->fromBar, repeat->throughBar, repeat->count, true);
  } else if (const auto* osc = std::get_if<MarkerAction::Osc>(&action)) {
    // Not waited for: the action counts and logs whether or not it went out.
    sendOSC(*osc);
    context_.appendLog(std::string(t::kMarkerPrefix) + label.value_or(std::string()));
  } else if (const auto* display = std::get_if<MarkerAction::Display>(&action)) {
    context_.appendLog(fmt::format(fmt::runtime(t::kDisplaySwitch),
                                   display->player.empty() ? t::kEveryone : display->player,
                                   displayText(display->kind)));
  } else if (std::holds_alternative<MarkerAction::VampOff>(action)) {
    setVamp(std::nullopt, std::nullopt, false);
  }
}

bool EngineLoops::sendOSC(const MarkerAction::Osc& action) {
  if (!osc_) osc_ = std::make_unique<MarkerOSCSender>(context_.clock);
  return osc_->send(action);
}

// ---------------------------------------------------------------- poll duty

void EngineLoops::countLoopPass(const TransportStatus& status) {
  if (!vampOn()) return;
  const auto range = vampRange();
  if (!range) return;
  const int64_t at =
      status.isPlaying
          ? status.anchorSongFrame +
                std::max<int64_t>(
                    status.lastRenderSample + status.lastRenderFrames - status.anchorSample, 0)
          : engine_.transport().currentSongFrame();
  const int64_t start = frameOfTick(range->first);
  const int64_t end = frameOfTick(range->second);
  if (start <= at && at < end) {
    if (!state_.loopEntered) state_.loopEntered = true;
    return;
  }
  if (!state_.loopEntered) return;
  if (!state_.vampCount) {
    state_.loopEntered = false;
    return;
  }
  const int64_t plays = *state_.vampCount;
  const char* kind = state_.repeatRange ? t::kRepeat : t::kVamp;
  if (state_.vampLoops >= plays - 1) {
    context_.appendLog(fmt::format(fmt::runtime(t::kLoopDone), kind, plays));
  } else {
    context_.appendLog(fmt::format(fmt::runtime(t::kLoopLeft), kind, state_.vampLoops + 1, plays));
  }
  setVamp(std::nullopt, std::nullopt, false);
}

}  // namespace tavrin
