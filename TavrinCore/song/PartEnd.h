#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

struct SongPart;
struct PartEndSongs;

// What the show does when playback reaches the end of a part.
struct PartEnd {
  struct GoToPart {
    Uuid part;
    bool operator==(const GoToPart&) const = default;
  };
  struct Stop {
    bool operator==(const Stop&) const = default;
  };
  struct NextSong {
    bool operator==(const NextSong&) const = default;
  };
  struct StopThenNext {
    bool operator==(const StopThenNext&) const = default;
  };
  struct StopThenSong {
    Uuid entry;  // a setlist entry
    bool operator==(const StopThenSong&) const = default;
  };

  std::variant<GoToPart, Stop, NextSong, StopThenNext, StopThenSong> value;

  static PartEnd goToPart(Uuid part) { return {GoToPart{part}}; }
  static PartEnd stop() { return {Stop{}}; }
  static PartEnd nextSong() { return {NextSong{}}; }
  static PartEnd stopThenNext() { return {StopThenNext{}}; }
  static PartEnd stopThenSong(Uuid entry) { return {StopThenSong{entry}}; }

  std::optional<Uuid> targetPart() const;
  std::optional<Uuid> targetEntry() const;
  bool stops() const;

  // The text form the editor's menus and commands use ("goto <UUID>", "stop",
  // "next song", "stop then next", "stop then song <UUID>").
  std::string spelling() const;
  static std::optional<PartEnd> parse(std::string_view spelling);
  // The short tag shown in lanes and lists.
  std::string tag(const std::vector<SongPart>& parts, const PartEndSongs& songs) const;

  static PartEnd decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const PartEnd&) const = default;
};

}  // namespace tavrin
