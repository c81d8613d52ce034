#pragma once

#include <optional>
#include <string_view>

namespace tavrin {

// A colour of text on stage displays, written by its name.
enum class LookColour { white, iceBlue, amber, green, pink, red, yellow, grey };

inline const char* rawValue(LookColour c) {
  switch (c) {
    case LookColour::white:
      return "white";
    case LookColour::iceBlue:
      return "iceBlue";
    case LookColour::amber:
      return "amber";
    case LookColour::green:
      return "green";
    case LookColour::pink:
      return "pink";
    case LookColour::red:
      return "red";
    case LookColour::yellow:
      return "yellow";
    case LookColour::grey:
      return "grey";
  }
  return "white";
}

inline std::optional<LookColour> lookColour(std::string_view raw) {
  for (auto c : {LookColour::white, LookColour::iceBlue, LookColour::amber, LookColour::green,
                 LookColour::pink, LookColour::red, LookColour::yellow, LookColour::grey})
    if (raw == rawValue(c)) return c;
  return std::nullopt;
}

}  // namespace tavrin
