#include "TavrinCore/engine/EngineSettings.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "TavrinCore/engine/EngineState.h"
#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {

namespace {

std::vector<std::string_view> pieces(std::string_view t, char separator) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= t.size()) {
    const size_t end = t.find(separator, start);
    const std::string_view piece =
        t.substr(start, end == std::string_view::npos ? end : end - start);
    if (!piece.empty()) out.push_back(piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::optional<double> readDouble(std::string_view t) {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty() || t[0] == '+') return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (error != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

std::optional<int64_t> readInteger(std::string_view t) {
  if (t.size() > 1 && t[0] == '+' && t[1] != '-') t.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || error != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int64_t> EngineSettings::endTick(std::string_view typed, const TempoMap& map) {
  const std::string_view t = text::trimmedBlanks(typed);
  if (t.empty()) return std::nullopt;
  if (t.find(':') != std::string_view::npos) {
    const auto refuse = [&] {
      return SongFile::LoadError(fmt::format(fmt::runtime(texts::engine::kNotATime), typed));
    };
    const auto parts = pieces(t, ':');
    if (parts.size() != 2) throw refuse();
    const auto minutes = readDouble(parts[0]);
    const auto seconds = readDouble(parts[1]);
    if (!minutes || !seconds || !(*minutes >= 0.0) || !(*seconds >= 0.0)) throw refuse();
    const double total = *minutes * 60.0 + *seconds;
    if (!std::isfinite(total)) throw refuse();
    // The map clamps the time to the longest song it handles.
    return map.tickAtSeconds(total);
  }
  const auto refuse = [&] {
    return SongFile::LoadError(fmt::format(fmt::runtime(texts::engine::kNotABar), typed));
  };
  const auto parts = pieces(t, '.');
  if (parts.empty() || parts.size() > 2) throw refuse();
  const auto bar = readInteger(parts[0]);
  if (!bar) throw refuse();
  int64_t beat = 1;
  if (parts.size() == 2) {
    const auto read = readInteger(parts[1]);
    if (!read || *read < 1) throw refuse();
    beat = *read;
  }
  // The map clamps bar indexes and ticks to its own limits, so no result
  // can overflow.
  return map.tick(*bar, beat, 0);
}

Quantization EngineSettings::landingFor(Quantization launch) {
  switch (launch.kind) {
    case Quantization::Kind::bars:
    case Quantization::Kind::partEnd:
      return Quantization::bar();
    default:
      return launch;
  }
}

void EngineSettings::setQuantization(EngineState& state, Quantization quantization) {
  if (!(state.launchQuantization == quantization)) state.launchQuantization = quantization;
  const Quantization landing = landingFor(quantization);
  if (!(state.landQuantization == landing)) state.landQuantization = landing;
}

void EngineSettings::setShowQuantization(EngineState& state, Quantization quantization) {
  state.showQuantization = quantization;
  if (!state.songQuantizationActive) setQuantization(state, quantization);
}

void EngineSettings::applySongQuantization(EngineState& state,
                                           std::optional<Quantization> songQuantization) {
  if (songQuantization) {
    if (!state.songQuantizationActive) {
      state.showQuantization = state.launchQuantization;
      state.songQuantizationActive = true;
    }
    setQuantization(state, *songQuantization);
  } else if (state.songQuantizationActive) {
    state.songQuantizationActive = false;
    setQuantization(state, state.showQuantization);
  }
}

std::optional<int64_t> EngineSettings::endTick(std::string_view parsing) const {
  return endTick(parsing, state_.song.tempoMap);
}

void EngineSettings::setQuantization(Quantization quantization) {
  setQuantization(state_, quantization);
}

void EngineSettings::setShowQuantization(Quantization quantization) {
  setShowQuantization(state_, quantization);
}

// ---- Click and keyboard sound ----

int64_t EngineSettings::routingWord(const OutputRouting& routing) {
  const auto* device = routing.channels();
  if (device == nullptr) return 2;
  // Channels past the renderer's reach are its to ignore; the clamp only
  // keeps the shift defined.
  const int64_t first = std::clamp<int64_t>(device->first, 0, int64_t{1} << 40);
  return (first << 8) | (device->count < 2 ? 1 : 2);
}

float EngineSettings::keyboardGain(bool enabled, bool armed, bool suspended, double levelDb) {
  const double level = std::min(levelDb, keyboardSoundCeilingDb);
  // A NaN level fails the comparison and is silence.
  if (!enabled || !armed || suspended || !(level > keyboardSoundFloorDb)) return 0.0f;
  return static_cast<float>(std::pow(10.0, level / 20.0));
}

void EngineSettings::setMetronomeEnabled(bool enabled) {
  state_.metronomeEnabled = enabled;
  context_.renderer->clickGain.store(enabled ? state_.metronomeLevel : 0.0f);
}

void EngineSettings::setMetronomeLevel(float level) {
  state_.metronomeLevel = level;
  if (state_.metronomeEnabled) context_.renderer->clickGain.store(level);
}

void EngineSettings::setClickRouting(const OutputRouting& routing) {
  state_.clickRouting = routing;
  applyClickRouting();
}

void EngineSettings::setKeyboardSoundEnabled(bool enabled) {
  state_.keyboardSoundEnabled = enabled;
  applyKeyboardSoundGain();
}

void EngineSettings::setKeyboardSoundArmed(bool armed) {
  state_.keyboardSoundArmed = armed;
  applyKeyboardSoundGain();
}

void EngineSettings::setKeyboardSoundSuspended(bool suspended) {
  state_.keyboardSoundSuspended = suspended;
  applyKeyboardSoundGain();
}

void EngineSettings::setKeyboardSoundLevelDb(double levelDb) {
  state_.keyboardSoundLevelDb = levelDb;
  applyKeyboardSoundGain();
}

void EngineSettings::setKeyboardSoundRouting(const OutputRouting& routing) {
  state_.keyboardSoundRouting = routing;
  applyKeyboardSoundRouting();
}

void EngineSettings::applyClickRouting() {
  context_.renderer->clickRouting.store(routingWord(state_.clickRouting));
  applyGuideRouting();
}

void EngineSettings::applyGuideRouting() {
  context_.renderer->guideRouting.store(
      routingWord(state_.guideRouting.value_or(state_.clickRouting)));
}

void EngineSettings::applyKeyboardSoundGain() {
  context_.renderer->keyboard.gain.store(
      keyboardGain(state_.keyboardSoundEnabled, state_.keyboardSoundArmed,
                   state_.keyboardSoundSuspended, state_.keyboardSoundLevelDb));
}

void EngineSettings::applyKeyboardSoundRouting() {
  context_.renderer->keyboard.routing.store(routingWord(state_.keyboardSoundRouting));
}

float EngineSettings::keyboardSoundGain() const {
  return context_.renderer->keyboard.gain.load();
}

// ---- Spoken guide ----

float EngineSettings::guideGain(bool enabled, double levelDb) {
  if (!enabled) return 0.0f;
  const double level = levelDb < guideCeilingDb ? std::max(levelDb, guideFloorDb) : guideCeilingDb;
  return static_cast<float>(std::pow(10.0, level / 20.0));
}

void EngineSettings::setGuideEnabled(bool enabled) {
  const bool changed = state_.guideEnabled != enabled;
  state_.guideEnabled = enabled;
  if (changed) engine_.stage().rebuildGuideTables();
  applyGuideGain();
}

void EngineSettings::setGuideLevelDb(double levelDb) {
  state_.guideLevelDb = levelDb;
  applyGuideGain();
}

void EngineSettings::setGuideLead(GuideLead lead) {
  const bool changed = state_.guideLead != lead;
  state_.guideLead = lead;
  if (changed) engine_.stage().rebuildGuideTables();
}

void EngineSettings::setGuideRouting(const std::optional<OutputRouting>& routing) {
  state_.guideRouting = routing;
  applyGuideRouting();
}

void EngineSettings::applyGuideGain() {
  context_.renderer->guideGain.store(guideGain(state_.guideEnabled, state_.guideLevelDb));
}

int64_t EngineSettings::guideWordsSpoken() const {
  return context_.renderer->readStatus().guideWords;
}

}  // namespace tavrin
