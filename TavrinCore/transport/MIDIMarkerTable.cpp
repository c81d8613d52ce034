#include "TavrinCore/transport/MIDIMarkerTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <variant>

#include "TavrinCore/song/ActionMarker.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

MIDIMarkerTable::MIDIMarkerTable(std::vector<int64_t> frames, std::vector<SyncEvent> events)
    : frames_(std::move(frames)), events_(std::move(events)) {
  if (frames_.size() != events_.size()) std::abort();
}

size_t MIDIMarkerTable::lowerBound(int64_t frame) const noexcept {
  return static_cast<size_t>(std::lower_bound(frames_.begin(), frames_.end(), frame) -
                             frames_.begin());
}

MIDIMarkerTable MIDIMarkerTable::make(const std::vector<ActionMarker>& markers, const TempoMap& map,
                                      double sampleRate, const PortSlot& portSlot) {
  std::vector<std::pair<int64_t, SyncEvent>> pairs;
  for (const auto& marker : markers) {
    if (!marker.isEnabled) continue;
    const auto* midi = std::get_if<MarkerAction::Midi>(&marker.action.value);
    if (!midi) continue;
    const MIDIMessage::Bytes bytes = midi->message.bytes();
    SyncEvent event;
    event.kind = SyncEvent::Kind::marker;
    event.count = bytes.count;
    for (int i = 0; i < bytes.count; ++i)
      event.bytes[static_cast<size_t>(i)] = bytes.bytes[static_cast<size_t>(i)];
    const auto& port = midi->message.port;
    event.port = (port && !port->empty() && portSlot) ? portSlot(*port) : uint8_t{0};
    const double seconds = map.seconds(std::max<int64_t>(marker.tick, 0));
    pairs.emplace_back(timemath::roundedInt64(seconds * sampleRate), event);
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int64_t> frames;
  std::vector<SyncEvent> events;
  for (const auto& [frame, event] : pairs) {
    frames.push_back(frame);
    events.push_back(event);
  }
  return MIDIMarkerTable(std::move(frames), std::move(events));
}

}  // namespace tavrin
