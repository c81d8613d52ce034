#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/timebase/Quantization.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// The engine's settings: click, keyboard sound, guide gains, the typed song
// end and the quantization of launches and landings. Main thread only.
class EngineSettings : public EngineCollaborator {
 public:
  EngineSettings(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // The song end typed by the user, on the published song's tempo map.
  std::optional<int64_t> endTick(std::string_view parsing) const;
  Quantization quantization() const { return state_.launchQuantization; }
  void setQuantization(Quantization quantization);
  void setShowQuantization(Quantization quantization);

  // A typed song end on `map`: nothing for an empty text; "17", "17.3" (bar,
  // bar and beat) or "1:23.5" (minutes and seconds). Throws SongFile's
  // LoadError with the reason when the text is neither.
  static std::optional<int64_t> endTick(std::string_view text, const TempoMap& map);

  // The landing that goes with a launch quantization: bars(n) and part ends
  // land on the bar, the others land as they launch.
  static Quantization landingFor(Quantization launch);

  // Sets the launch quantization and its landing, each only when it differs.
  static void setQuantization(EngineState& state, Quantization quantization);
  // The show's quantization; in force at once unless a song's own is.
  static void setShowQuantization(EngineState& state, Quantization quantization);
  // A song made current (or changed) with its own quantization or none.
  static void applySongQuantization(EngineState& state,
                                    std::optional<Quantization> songQuantization);
};

}  // namespace tavrin
