// Tap tempo.
#include "TavrinCore/engine/EngineTiming.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"

namespace tavrin {

bool EngineTiming::songHasAudio() const {
  return context_.current && context_.current->longestFrames >= 1;
}

EngineTiming::TapOutcome EngineTiming::tapTempo(double atSeconds) {
  TapOutcome outcome = tapOutcome(atSeconds);
  publishTapFeedback(outcome);
  return outcome;
}

EngineTiming::TapOutcome EngineTiming::tapOutcome(double atSeconds) {
  if (!context_.current) {
    tapper_.reset();
    return TapRefused{texts::engine::kNoSong};
  }
  if (songHasAudio()) {
    tapper_.reset();
    return TapRefused{texts::engine::kTapRefusedAudio};
  }
  if (engine_.transport().isCountingIn()) {
    tapper_.reset();
    return TapRefused{texts::engine::kTapRefusedCountIn};
  }
  const std::optional<double> tapped = tapper_.tap(atSeconds);
  if (!tapped) return TapCounting{static_cast<int64_t>(tapper_.taps.size())};
  const double bpm = *tapped;

  const TempoMap& written = state_.song.tempoMap;
  const WarpTime warp = context_.current->song.playedTime();
  const double rate = state_.outputSampleRate;
  const double frame = static_cast<double>(engine_.transport().currentSongFrame());
  const double ratio = warp.ratioAtRecorded(warp.recorded(frame / std::max(rate, 1.0)));
  const double mapBpm = ratio > 0 ? bpm / ratio : bpm;

  const TransportStatus status = context_.renderer->readStatus();
  if (!status.isPlaying) {
    auto map = TapTempo::map(written, mapBpm);
    if (!map) return TapRefused{texts::engine::kTapRefusedMap};
    return TapTempoFound{bpm, std::nullopt, std::move(*map)};
  }
  const int64_t lead = 2 * std::max<int64_t>(status.lastRenderFrames, 1) +
                       static_cast<int64_t>(std::floor(rate * 0.05));
  const TempoMap played = context_.current->song.tempoMap.played(warp);
  const int64_t tick = played.tickAtSeconds((frame + static_cast<double>(lead)) / rate);
  const int64_t barLine = TapTempo::barLine(tick, written);
  auto map = TapTempo::mapFrom(written, mapBpm, barLine);
  if (!map) return TapRefused{texts::engine::kTapRefusedMap};
  return TapTempoFound{bpm, written.position(barLine).bar, std::move(*map)};
}

void EngineTiming::publishTapFeedback(const TapOutcome& outcome) {
  const int64_t serial = ++tapFeedbackSerial_;
  if (std::holds_alternative<TapRefused>(outcome)) {
    tapFeedback_.reset();
    return;
  }
  if (const auto* found = std::get_if<TapTempoFound>(&outcome))
    tapFeedback_ = TapFeedback{static_cast<int64_t>(tapper_.taps.size()), found->bpm, true};
  else
    tapFeedback_ = TapFeedback{std::get<TapCounting>(outcome).taps, std::nullopt, true};

  std::weak_ptr<MultitrackEngine> weak = engine_.weak_from_this();
  context_.queue.after(tapFlashSeconds, [weak, serial] {
    auto engine = weak.lock();
    if (!engine) return;
    EngineTiming& timing = engine->timing();
    if (timing.tapFeedbackSerial_ == serial && timing.tapFeedback_)
      timing.tapFeedback_->flash = false;
  });
  context_.queue.after(tapFeedbackSeconds, [weak, serial] {
    auto engine = weak.lock();
    if (!engine) return;
    EngineTiming& timing = engine->timing();
    if (timing.tapFeedbackSerial_ == serial) timing.tapFeedback_.reset();
  });
}

}  // namespace tavrin
