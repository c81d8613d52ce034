#pragma once

// Turns a beat map into a tempo map whose bar lines fall on the map's
// downbeats and whose beats follow the detected ones: the time before bar one
// becomes a lead-in, bars of another length get their own meter, steady runs
// of bars collapse into one tempo, and a drifting tempo ramps over one beat
// from bar to bar. A map on an exact grid gives one tempo. Pure functions.

#include <cstdint>
#include <optional>
#include <string>

#include "TavrinCore/beatmap/BeatMap.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

struct TempoMapDerivation {
  static constexpr double collapseBPM = 0.5;
  static constexpr double collapseToleranceSeconds = 0.01;
  static constexpr double rampThresholdBPM = 0.05;
  static constexpr double rampShare = 0.06;
  static constexpr double noLeadBeats = 0.125;
  static constexpr double leadOnGridSeconds = 0.015;

  class Failure : public Error {
   public:
    enum class Kind { tempoOutOfRange, invalid, tooFewBeats };
    static Failure tempoOutOfRange(double bpm);
    static Failure invalid(const std::string& text);
    static Failure tooFewBeats();

    Kind kind() const { return kind_; }
    double bpm() const { return bpm_; }
    std::string description() const { return message(); }
    bool operator==(const Failure& other) const {
      return kind_ == other.kind_ && bpm_ == other.bpm_ && message() == other.message();
    }

   private:
    Failure(Kind kind, double bpm, const std::string& text);
    Kind kind_;
    double bpm_ = 0;
  };

  struct LeadIn {
    int64_t beats = 0;
    bool onGrid = false;
    bool operator==(const LeadIn&) const = default;
  };

  // Throws Failure; never changes the beat map.
  static TempoMap map(const BeatMap& beatMap);
  static std::optional<LeadIn> leadIn(const BeatMap& beatMap);
};

}  // namespace tavrin
