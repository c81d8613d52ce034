#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/guide/GuideLead.h"
#include "TavrinCore/song/OutputRouting.h"
#include "TavrinCore/timebase/Quantization.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// The engine's settings: click, keyboard sound, the spoken guide's gain,
// lead and routing, the typed song end and the quantization of launches and
// landings. Main thread only.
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

  // ---- Click and keyboard sound ----
  // Each setter stores the value, then turns it into the renderer's cells at
  // once. None checks its value: a level is clamped only as it becomes a gain.
  void setMetronomeEnabled(bool enabled);
  void setMetronomeLevel(float level);
  void setClickRouting(const OutputRouting& routing);
  void setKeyboardSoundEnabled(bool enabled);
  void setKeyboardSoundArmed(bool armed);
  void setKeyboardSoundSuspended(bool suspended);
  void setKeyboardSoundLevelDb(double levelDb);
  void setKeyboardSoundRouting(const OutputRouting& routing);

  void applyClickRouting();
  // The guide's own routing, or the click's while it has none.
  void applyGuideRouting();
  void applyKeyboardSoundGain();
  void applyKeyboardSoundRouting();
  float keyboardSoundGain() const;

  // The packed routing the renderer reads: "inherit" is the first pair (2);
  // device channels are (first << 8) | 1 for mono, | 2 for two or more.
  static int64_t routingWord(const OutputRouting& routing);
  // The keyboard sound's gain: silent unless enabled, armed and not
  // suspended, and at -60 dB or below; never above +6 dB.
  static float keyboardGain(bool enabled, bool armed, bool suspended, double levelDb);

  static constexpr double keyboardSoundFloorDb = -60.0;
  static constexpr double keyboardSoundCeilingDb = 6.0;

  // ---- Spoken guide ----
  void setGuideEnabled(bool enabled);
  void setGuideLevelDb(double levelDb);
  void setGuideLead(GuideLead lead);
  void setGuideRouting(const std::optional<OutputRouting>& routing);
  void applyGuideGain();
  // Guide words the renderer has started.
  int64_t guideWordsSpoken() const;

  // The guide's gain: 0 when off; the level held within -60...+12 dB (a NaN
  // level counts as +12).
  static float guideGain(bool enabled, double levelDb);
  static constexpr double guideFloorDb = -60.0;
  static constexpr double guideCeilingDb = 12.0;
};

}  // namespace tavrin
