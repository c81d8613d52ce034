#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrin {

// One MIDI event that the render thread schedules for the MIDI sender: a
// clock, timecode or song-position message of the sync output, or the MIDI of
// an action marker. Plain and fixed in size, so it travels through rings by
// value.
struct SyncEvent {
  enum class Kind : uint8_t {
    mtcQuarterFrame,
    mtcFullFrame,
    clock,
    clockStart,
    clockContinue,
    clockStop,
    songPosition,
    marker,
  };

  // Sample on the renderer's timeline at which the event is due.
  int64_t sampleTime = 0;
  Kind kind = Kind::marker;
  // Bytes used of `bytes`.
  int32_t count = 0;
  // Port slot of the sync output (0: the default destination).
  uint8_t port = 0;
  std::array<uint8_t, 10> bytes{};

  bool operator==(const SyncEvent&) const = default;
};

// A fixed list of events the render thread fills during one callback; it never
// grows, so appending past the end fails instead of allocating.
template <size_t Capacity>
struct SyncEventBuffer {
  std::array<SyncEvent, Capacity> events{};
  size_t count = 0;

  static constexpr size_t capacity() { return Capacity; }
  void clear() noexcept { count = 0; }
  // False, and nothing stored, when the buffer is full.
  bool append(const SyncEvent& event) noexcept {
    if (count >= Capacity) return false;
    events[count++] = event;
    return true;
  }
  // Puts the event after every held event due at or before it. False when
  // the buffer is full.
  bool insertSorted(const SyncEvent& event) noexcept {
    if (count >= Capacity) return false;
    size_t at = count;
    while (at > 0 && events[at - 1].sampleTime > event.sampleTime) {
      events[at] = events[at - 1];
      --at;
    }
    events[at] = event;
    ++count;
    return true;
  }
};

// An event with the host time (HostClock nanoseconds) at which it must leave.
struct StampedSyncEvent {
  uint64_t hostTime = 0;
  SyncEvent event;

  bool operator==(const StampedSyncEvent&) const = default;
};

}  // namespace tavrin
