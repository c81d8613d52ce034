#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

// A short text put up on the band's stage screens. An empty text means the
// message was cleared; every message, cleared or not, has its own sequence.
struct StageMessage {
  static constexpr size_t maxCharacters = 160;
  static constexpr size_t maxBytes = 480;

  std::string text;
  std::optional<Uuid> target;  // one player; none: everyone
  uint32_t sequence = 0;

  // Runs of white space joined into single spaces, ends trimmed, then cut to
  // at most 160 characters and 480 bytes of UTF-8, never inside a character.
  static std::string clean(std::string_view text);

  // What the placeholders stand for; empty when there is no such thing.
  struct Facts {
    std::string song;
    std::string nextSong;
    std::string part;
    std::string nextPart;
  };
  // "{song}", "{next song}", "{part}" and "{next part}" replaced by the
  // facts, left to right; the replaced texts are not searched again.
  static std::string expand(std::string_view text, const Facts& facts);

  bool operator==(const StageMessage&) const = default;
};

}  // namespace tavrin
