#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/sync/SyncEvent.h"

namespace tavrin {

struct ActionMarker;
class TempoMap;

// The MIDI actions of a song's markers, in song-frame order, built on the
// main thread so the render thread only bisects and copies.
class MIDIMarkerTable {
 public:
  // A port name to its slot of the sync output.
  using PortSlot = std::function<uint8_t(const std::string&)>;

  // Equal lengths, frames ascending; anything else is a programming error.
  MIDIMarkerTable(std::vector<int64_t> frames, std::vector<SyncEvent> events);

  // Every enabled marker whose action sends MIDI, at its frame on the tempo
  // map (ramps followed); markers on one frame keep their song order. A
  // message naming no port, or no port lookup, goes to slot 0.
  static MIDIMarkerTable make(const std::vector<ActionMarker>& markers, const TempoMap& map,
                              double sampleRate, const PortSlot& portSlot = {});

  const std::vector<int64_t>& frames() const { return frames_; }
  const std::vector<SyncEvent>& events() const { return events_; }
  bool isEmpty() const { return frames_.empty(); }
  // Realtime safe: the first index whose frame is ≥ frame (the count when none).
  size_t lowerBound(int64_t frame) const noexcept;

 private:
  std::vector<int64_t> frames_;
  std::vector<SyncEvent> events_;
};

}  // namespace tavrin
