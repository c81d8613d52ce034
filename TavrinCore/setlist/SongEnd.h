#pragma once

#include <optional>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

// What the show does when an entry's song reaches its end. Two kinds point at
// another entry of the same setlist by its id.
struct SongEnd {
  enum class Kind { stop, continueIntoNext, keepPlaying, stopHere, stopThenSong, continueInto };

  Kind kind = Kind::stop;
  // The target entry of stopThenSong and continueInto; nil for every other kind,
  // so that equality compares the target only where there is one.
  Uuid target{};

  static SongEnd stop() { return {Kind::stop, {}}; }
  static SongEnd continueIntoNext() { return {Kind::continueIntoNext, {}}; }
  static SongEnd keepPlaying() { return {Kind::keepPlaying, {}}; }
  static SongEnd stopHere() { return {Kind::stopHere, {}}; }
  static SongEnd stopThenSong(Uuid entry) { return {Kind::stopThenSong, entry}; }
  static SongEnd continueInto(Uuid entry) { return {Kind::continueInto, entry}; }

  bool operator==(const SongEnd&) const = default;

  const char* label() const;
  // The untargeted ends offered in menus, in menu order.
  static std::vector<SongEnd> menuCases();
  std::optional<Uuid> targetEntry() const;
  bool stopsTransport() const;
  bool chainsOn() const;
  // The reduced form that satellites receive.
  SongEnd wireValue() const;

  static SongEnd decode(const json::Reader& reader);
  json::Value encode() const;
};

}  // namespace tavrin
