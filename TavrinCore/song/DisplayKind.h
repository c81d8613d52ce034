#pragma once

#include <optional>
#include <string_view>

namespace tavrin {

// What a stage display shows.
enum class DisplayKind { chart, lyrics, chordsLyrics, score, giant, remote };

inline const char* rawValue(DisplayKind k) {
  switch (k) {
    case DisplayKind::chart:
      return "chart";
    case DisplayKind::lyrics:
      return "lyrics";
    case DisplayKind::chordsLyrics:
      return "chordsLyrics";
    case DisplayKind::score:
      return "score";
    case DisplayKind::giant:
      return "giant";
    case DisplayKind::remote:
      return "remote";
  }
  return "chart";
}

// Exactly one of the six raw values; anything else gives none.
inline std::optional<DisplayKind> displayKind(std::string_view raw) {
  for (auto k : {DisplayKind::chart, DisplayKind::lyrics, DisplayKind::chordsLyrics,
                 DisplayKind::score, DisplayKind::giant, DisplayKind::remote})
    if (raw == rawValue(k)) return k;
  return std::nullopt;
}

}  // namespace tavrin
