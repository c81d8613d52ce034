// The crossfade fader: a performer mixes the change into the next setlist
// entry by hand. All of its state lives on the main thread; the renderer only
// sees the one fader word.
#include "TavrinCore/engine/EngineCrossfade.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"

namespace tavrin {

EngineCrossfade::EngineCrossfade(MultitrackEngine& engine, EngineContext& context)
    : EngineCollaborator(engine, context) {
  faderClock = [&clock = context.clock] { return clock.nowNanos(); };
  faderAfter = [&queue = context.queue](double seconds, std::function<void()> job) {
    queue.after(seconds, std::move(job));
  };
}

void EngineCrossfade::post(int64_t word) {
  context_.renderer->crossfadeFader.store(word);
}

std::string EngineCrossfade::entryTitle(int64_t index) const {
  if (!state_.setlist || index < 0 || index >= static_cast<int64_t>(state_.setlist->entries.size()))
    return {};
  const SetlistEntry& entry = state_.setlist->entries[static_cast<size_t>(index)];
  if (entry.title && !entry.title->empty()) return *entry.title;
  return entry.defaultTitle();
}

std::string EngineCrossfade::intoTitle(const TransportStatus& status) {
  const auto shown = crossfadeFaderState(status);
  if (shown && !shown->intoTitle.empty()) return shown->intoTitle;
  return state_.song.name;
}

std::optional<int64_t> EngineCrossfade::faderNextEntry() const {
  if (!state_.setlist || !context_.current || !context_.current->entryIndex ||
      context_.current->leftSetlist)
    return std::nullopt;
  const int64_t next = *context_.current->entryIndex + 1;
  if (next >= static_cast<int64_t>(state_.setlist->entries.size())) return std::nullopt;
  return next;
}

void EngineCrossfade::syncCrossfadeFader(const TransportStatus& status) {
  const int64_t ends = status.crossfadesEnded + status.crossfadesCut;
  const int64_t begun = status.crossfadesBegun;
  if (begun > faderBegunSeen_) {
    if (ends > faderEndsSeen_ && status.retiringProgram < 0) {
      // It began and ended between two looks.
      faderBegunSeen_ = begun;
      faderXStartRight_ = faderRestRight_;
      crossfadeFaderEnded(status, ends);
    } else if (ends > faderEndsSeen_) {
      // An older crossfade ended and a new one runs.
      crossfadeFaderEnded(status, ends);
      faderBegunSeen_ = begun;
      faderXStartRight_ = faderRestRight_;
    } else {
      faderBegunSeen_ = begun;
      faderXStartRight_ = faderRestRight_;
    }
  } else if (ends > faderEndsSeen_) {
    crossfadeFaderEnded(status, ends);
  }
  // A stop brings the fader back to the left end.
  if (!status.isPlaying && (faderRestRight_ || faderParked_)) faderToLeft();
}

void EngineCrossfade::faderToLeft() {
  faderRestRight_ = false;
  faderParked_.reset();
}

void EngineCrossfade::crossfadeFaderEnded(const TransportStatus& status, int64_t endsSeen) {
  faderEndsSeen_ = endsSeen;
  // Past its middle the crossfade leaves the fader at the other end.
  faderRestRight_ = faderXStartRight_ != (status.lastCrossfadeEndPosition >= 0.5f);
  faderXEndedNs_ = faderClock();
  faderLaunchBlockedPress_ = faderHoldPress_;
  faderHoldPress_.reset();
  faderParked_.reset();
  faderParkLogged_ = false;
  if (controllerLast_) controllerRest_ = *controllerLast_ > 0.5;
}

void EngineCrossfade::armedCrossfadeBegan(const TransportStatus& status) {
  faderArmed_ = false;
  const int64_t x = status.retireFireSample;
  faderHeldFire_ = x;
  if (controllerDirection_ && controllerDirection_->fire == -2) controllerDirection_->fire = x;
  post(TransportRenderer::faderValue(x, faderArmedPosition_, false));
}

void EngineCrossfade::releaseArmedFader(const TransportStatus& status) {
  syncCrossfadeFader(status);
  if (!faderArmed_) return;
  if (status.crossfadesBegun > faderArmedBegunSeen_ && status.retiringProgram >= 0) {
    armedCrossfadeBegan(status);
  } else if (!(status.isPlaying && engine_.transport().jumpWaiting(status))) {
    // The jump went as a cut, was cancelled or was replaced.
    faderArmed_ = false;
    post(0);
  }
}

bool EngineCrossfade::moveCrossfadeFader(double to, bool pickUp, std::optional<int64_t> press) {
  if (!std::isfinite(to)) return false;
  return moveCrossfadeFader(context_.renderer->readStatus(), to, pickUp, press);
}

bool EngineCrossfade::moveCrossfadeFader(const TransportStatus& status, double to, bool pickUp,
                                         std::optional<int64_t> press) {
  if (!std::isfinite(to)) return false;
  syncCrossfadeFader(status);
  double p = std::clamp(to, 0.0, 1.0);
  const std::optional<double> previous = controllerLast_;
  if (pickUp) controllerLast_ = p;
  const double before = previous.value_or(p);

  if (running(status)) {
    const int64_t x = status.retireFireSample;
    if (faderArmed_) armedCrossfadeBegan(status);
    if (pickUp) {
      bool flipped = false;
      if (controllerDirection_ && controllerDirection_->fire == x)
        flipped = controllerDirection_->flipped;
      else
        flipped = controllerRest_ ? *controllerRest_ : before > 0.5;
      controllerDirection_ = Direction{x, flipped};
      if (flipped) p = 1.0 - p;
    }
    if (faderHeldFire_ != x && pickUp) {
      const double m = status.crossfadePosition;
      std::optional<PickUp> prior;
      if (faderPickUp_ && faderPickUp_->fire == x) prior = faderPickUp_;
      faderPickUp_ = PickUp{x, p};
      const bool within = std::abs(p - m) <= faderPickUpWindow;
      const bool passed = prior && (prior->value - m) * (p - m) <= 0.0;
      if (!within && !passed) return false;
    }
    if (faderHeldFire_ != x) {
      faderHeldFire_ = x;
      context_.appendLog(texts::engine::kFaderHolds + intoTitle(status));
    }
    if (press) faderHoldPress_ = press;
    post(TransportRenderer::faderValue(x, p, false));
    return true;
  }

  if (faderArmed_) {
    if (pickUp && controllerDirection_ && controllerDirection_->fire == -2 &&
        controllerDirection_->flipped)
      p = 1.0 - p;
    faderArmedPosition_ = p;
    if (press) faderHoldPress_ = press;
    post(TransportRenderer::armedFaderValue(p));
    return true;
  }

  if (!status.isPlaying || engine_.transport().jumpWaiting(status)) return false;
  const std::optional<int64_t> next = faderNextEntry();
  if (!next) return false;

  if (!pickUp) {
    if (press && press == faderLaunchBlockedPress_) return false;
    if (p < faderLaunchThreshold) return false;
  } else {
    const bool rest = controllerRest_ ? *controllerRest_ : before > 0.5;
    controllerRest_ = rest;
    if (rest) p = 1.0 - p;
    if (p < faderLaunchThreshold) {
      faderParked_.reset();
      return false;
    }
    const int64_t now = faderClock();
    if (faderXEndedNs_ >= 1) {
      const double elapsed = static_cast<double>(now - faderXEndedNs_) / 1e9;
      if (elapsed < faderPauseSeconds) return park(p, elapsed);
    }
    controllerDirection_ = Direction{-2, rest};
  }

  faderParked_.reset();
  // Entry selection while playing installs the entry's song at once (a stop
  // and a cut) until it can wait as a jump into the staged next song: the
  // fader must not stop the show, so it launches only into a staged song.
  if (!context_.next || context_.next->entryIndex != next) return false;
  faderLaunch_ = true;
  engine_.setlist().selectEntry(*next, 0);
  faderLaunch_ = false;
  if (!engine_.transport().jumpWaiting(context_.renderer->readStatus())) return false;
  faderArmed_ = true;
  faderArmedPosition_ = p;
  faderArmedBegunSeen_ = status.crossfadesBegun;
  if (press) faderHoldPress_ = press;
  post(TransportRenderer::armedFaderValue(p));
  const std::string title = state_.setlist ? entryTitle(*next) : texts::engine::kFaderNextSong;
  context_.appendLog(fmt::format(fmt::runtime(texts::engine::kFaderLaunches), title));
  return true;
}

bool EngineCrossfade::park(double position, double elapsed) {
  faderParked_ = position;
  if (!faderParkLogged_) {
    faderParkLogged_ = true;
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kFaderParked), elapsed));
  }
  const int64_t token = ++faderParkToken_;
  std::weak_ptr<MultitrackEngine> weak = engine_.weak_from_this();
  faderAfter(faderPauseSeconds - elapsed, [weak, token] {
    const auto engine = weak.lock();
    if (!engine) return;
    EngineCrossfade& fader = engine->crossfade();
    if (fader.faderParkToken_ != token || !fader.faderParked_ || !fader.controllerLast_) return;
    fader.moveCrossfadeFader(*fader.controllerLast_, true, std::nullopt);
  });
  return false;
}

bool EngineCrossfade::releaseCrossfadeFader() {
  return releaseCrossfadeFader(context_.renderer->readStatus());
}

bool EngineCrossfade::releaseCrossfadeFader(const TransportStatus& status) {
  if (!running(status) || !status.crossfadeHeld) return false;
  if (faderArmed_) armedCrossfadeBegan(status);
  post(TransportRenderer::faderValue(status.retireFireSample, status.crossfadePosition, true));
  faderHeldFire_ = -1;
  faderPickUp_.reset();
  context_.appendLog(texts::engine::kFaderLetGo);
  return true;
}

std::optional<CrossfadeFaderState> EngineCrossfade::crossfadeFaderState() {
  return crossfadeFaderState(context_.renderer->readStatus());
}

bool EngineCrossfade::crossfadeRunning() {
  const auto shown = crossfadeFaderState();
  return shown && shown->phase == CrossfadeFaderState::Phase::running;
}

std::optional<CrossfadeFaderState> EngineCrossfade::crossfadeFaderState(
    const TransportStatus& status) {
  syncCrossfadeFader(status);
  if (!status.isPlaying) return std::nullopt;
  const std::optional<int64_t> current =
      context_.current ? context_.current->entryIndex : std::nullopt;
  if (running(status)) {
    CrossfadeFaderState shown;
    shown.phase = CrossfadeFaderState::Phase::running;
    shown.position = status.crossfadePosition;
    shown.held = status.crossfadeHeld;
    // The song that came in is the current one once the renderer switched.
    shown.intoTitle = current ? entryTitle(*current) : std::string();
    if (shown.intoTitle.empty()) shown.intoTitle = state_.song.name;
    shown.flipped = faderXStartRight_;
    shown.xID = status.retireFireSample;
    return shown;
  }
  if (!current || !state_.setlist ||
      *current >= static_cast<int64_t>(state_.setlist->entries.size()))
    return std::nullopt;
  CrossfadeFaderState shown;
  shown.fromTitle = entryTitle(*current);
  shown.flipped = faderRestRight_;
  const auto pending = state_.pendingEntryIndex;
  if (faderArmed_ && pending && *pending < static_cast<int64_t>(state_.setlist->entries.size())) {
    shown.phase = CrossfadeFaderState::Phase::armed;
    shown.position = faderArmedPosition_;
    shown.held = true;
    shown.intoTitle = entryTitle(*pending);
    return shown;
  }
  const std::optional<int64_t> next = faderNextEntry();
  if (engine_.transport().jumpWaiting(status) || !next) return std::nullopt;
  shown.phase = CrossfadeFaderState::Phase::ready;
  shown.position = faderParked_.value_or(0.0);
  shown.intoTitle = entryTitle(*next);
  shown.parked = faderParked_.has_value();
  return shown;
}

}  // namespace tavrin
