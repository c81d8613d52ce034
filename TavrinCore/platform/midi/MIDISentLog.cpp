#include "TavrinCore/platform/midi/MIDISentLog.h"

namespace tavrin {

void MIDISentLog::note(uint32_t word, int64_t hostNs) noexcept {
  if ((word >> 28) != 2) return;
  const uint64_t claim = next_.fetch_add(1);
  Slot& slot = slots_[claim % kSlots];
  // The generation is the claim's number, so a slot rewritten between a
  // reader's two looks at its tag never looks unchanged.
  const uint64_t generation = (claim + 1) & ((1ull << 31) - 1);
  slot.tag.store((generation << 33) | kTaken);
  slot.time.store(hostNs);
  slot.tag.store((generation << 33) | (word & kGroupMask));
}

bool MIDISentLog::takeEcho(uint32_t word, int64_t hostNs, std::optional<int64_t> now) noexcept {
  const uint32_t wanted = word & kGroupMask;
  auto near = [](int64_t a, int64_t b) {
    // Unsigned arithmetic gives the exact distance even for wild stamps.
    const uint64_t d = a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                             : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
    return d <= static_cast<uint64_t>(window);
  };
  for (Slot& slot : slots_) {
    uint64_t tag = slot.tag.load();
    if ((tag & kTaken) != 0 || static_cast<uint32_t>(tag) != wanted) continue;
    const int64_t time = slot.time.load();
    if (slot.tag.load() != tag) continue;  // rewritten meanwhile
    if (!near(time, hostNs) && !(now && near(time, *now))) continue;
    if (slot.tag.compare_exchange_strong(tag, tag | kTaken)) return true;
  }
  return false;
}

}  // namespace tavrin
