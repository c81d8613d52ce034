#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/setlist/SongEnd.h"

namespace tavrin {

// The loop the renderer is to play next: a vamped part, or a repeat of bars
// (no part), over a half-open tick range; `count` is plays in all, none for
// endless.
struct LoopSource {
  std::optional<Uuid> partID;
  int64_t lower = 0;
  int64_t upper = 0;
  std::optional<int64_t> count;

  bool operator==(const LoopSource&) const = default;
};

// The one event armed in the renderer for the current song: what it does by
// itself, at an exact song frame, without waiting for the main thread.
struct ArmedEvent {
  struct MarkerKind {
    Uuid marker;
    bool operator==(const MarkerKind&) const = default;
  };
  struct PartEndKind {
    Uuid part;
    bool operator==(const PartEndKind&) const = default;
  };
  struct CycleKind {
    bool operator==(const CycleKind&) const = default;
  };
  using Kind = std::variant<SongEnd, LoopSource, MarkerKind, PartEndKind, CycleKind>;

  Kind kind = SongEnd::stop();
  // Song frame at which it fires.
  int64_t frame = 0;
  // Program that plays on: 0 when it stops, -1 while no song to go on in is
  // loaded.
  int64_t targetProgram = 0;
  int64_t targetFrame = 0;
  bool stop = false;
  // Setlist entry made current after the stop; -1 for none.
  int64_t thenEntry = -1;
  // Frames the leaving song keeps sounding after `frame` (a crossfade).
  int64_t retire = 0;

  bool operator==(const ArmedEvent&) const = default;

  const SongEnd* songEnd() const { return std::get_if<SongEnd>(&kind); }
  const LoopSource* loop() const { return std::get_if<LoopSource>(&kind); }
  const MarkerKind* marker() const { return std::get_if<MarkerKind>(&kind); }
  const PartEndKind* partEnd() const { return std::get_if<PartEndKind>(&kind); }
  bool isCycle() const { return std::holds_alternative<CycleKind>(kind); }
};

}  // namespace tavrin
