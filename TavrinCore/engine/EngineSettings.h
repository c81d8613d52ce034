#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "TavrinCore/timebase/Quantization.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

struct EngineState;

// The engine's transport settings: the typed song end and the quantization of
// launches and landings. Main thread only.
namespace EngineSettings {

// A typed song end on `map`: nothing for an empty text; "17", "17.3" (bar,
// bar and beat) or "1:23.5" (minutes and seconds). Throws SongFile's
// LoadError with the reason when the text is neither.
std::optional<int64_t> endTick(std::string_view text, const TempoMap& map);

// The landing that goes with a launch quantization: bars(n) and part ends
// land on the bar, the others land as they launch.
Quantization landingFor(Quantization launch);

// Sets the launch quantization and its landing, each only when it differs.
void setQuantization(EngineState& state, Quantization quantization);
// The show's quantization; in force at once unless a song's own is.
void setShowQuantization(EngineState& state, Quantization quantization);
// A song made current (or changed) with its own quantization or none.
void applySongQuantization(EngineState& state, std::optional<Quantization> songQuantization);

}  // namespace EngineSettings

}  // namespace tavrin
