#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// Gain law of a crossfade between two regions.
enum class CrossfadeKind { equalPower, equalGain };

inline const char* rawValue(CrossfadeKind kind) {
  return kind == CrossfadeKind::equalGain ? "equalGain" : "equalPower";
}

inline std::optional<CrossfadeKind> crossfadeKind(std::string_view raw) {
  if (raw == "equalPower") return CrossfadeKind::equalPower;
  if (raw == "equalGain") return CrossfadeKind::equalGain;
  return std::nullopt;
}

// Never fails: only the exact word "equalGain" chooses equal gain; anything
// else, including a value that is no text, is the default law.
inline CrossfadeKind decodeCrossfadeKind(const json::Value& value) {
  return value.is_string() && value.get_ref<const std::string&>() == "equalGain"
             ? CrossfadeKind::equalGain
             : CrossfadeKind::equalPower;
}

}  // namespace tavrin
