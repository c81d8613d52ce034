#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace tavrin {

// The last 256 MIDI 1.0 channel-voice messages this system sent, with their
// send times, so that the MIDI control input can tell a message that comes
// straight back from a device (an echo) from a control the player made.
//
// The MIDI sender notes into it while CoreMIDI-style receive threads take
// echoes out, so it neither allocates nor locks: each slot carries one atomic
// tag (a generation, a taken flag and the word), and an echo is taken by one
// compare-exchange of that tag. A reader that sees the tag change while it
// reads a slot's time skips the slot, so it never pairs a word with another
// message's time.
class MIDISentLog {
 public:
  static constexpr int kSlots = 256;
  // Echoes return within this many nanoseconds of their send (or receipt).
  static constexpr int64_t window = 50'000'000;

  // Any thread: notes a word (message type 2 only; others are ignored) sent
  // at hostNs. The oldest slot gives way, taken or not.
  void note(uint32_t word, int64_t hostNs) noexcept;

  // Receive thread: true, and the slot taken, when a noted word equal to
  // this one (groups ignored) was sent within `window` of hostNs or of now.
  // Slots are looked at in index order; the first match wins.
  bool takeEcho(uint32_t word, int64_t hostNs, std::optional<int64_t> now = std::nullopt) noexcept;

 private:
  static constexpr uint64_t kTaken = 1ull << 32;
  static constexpr uint32_t kGroupMask = 0xF0FFFFFFu;

  struct Slot {
    // (generation << 33) | taken << 32 | word; generation 0 never matches.
    std::atomic<uint64_t> tag{kTaken};
    std::atomic<int64_t> time{0};
  };
  std::array<Slot, kSlots> slots_{};
  std::atomic<uint64_t> next_{0};
};

}  // namespace tavrin
