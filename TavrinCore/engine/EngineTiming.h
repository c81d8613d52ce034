#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/timebase/TapTempo.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// Tap tempo of a click-only song.
class EngineTiming : public EngineCollaborator {
 public:
  EngineTiming(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  static constexpr double tapFlashSeconds = 0.15;
  // The feedback goes this long after the last tap.
  static constexpr double tapFeedbackSeconds = 2.0;

  struct TapCounting {
    int64_t taps = 0;
    bool operator==(const TapCounting&) const = default;
  };
  struct TapTempoFound {
    double bpm = 0;                  // as heard
    std::optional<int64_t> fromBar;  // none: the whole song
    TempoMap map;
    bool operator==(const TapTempoFound&) const = default;
  };
  struct TapRefused {
    std::string reason;
    bool operator==(const TapRefused&) const = default;
  };
  using TapOutcome = std::variant<TapCounting, TapTempoFound, TapRefused>;

  // What the tapped control shows.
  struct TapFeedback {
    int64_t taps = 0;
    std::optional<double> bpm;
    bool flash = false;
    bool operator==(const TapFeedback&) const = default;
  };

  // One tap at a time in seconds on a monotonic clock. The caller applies
  // the map of a tempo outcome to the song; the engine does not.
  TapOutcome tapTempo(double atSeconds);
  TapOutcome tapOutcome(double atSeconds);
  void publishTapFeedback(const TapOutcome& outcome);
  const std::optional<TapFeedback>& tapFeedback() const { return tapFeedback_; }
  // A current song whose longest stem has at least one frame.
  bool songHasAudio() const;

 private:
  TapTempo tapper_;
  std::optional<TapFeedback> tapFeedback_;
  int64_t tapFeedbackSerial_ = 0;
};

}  // namespace tavrin
