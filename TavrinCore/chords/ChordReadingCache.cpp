#include "TavrinCore/chords/ChordReadingCache.h"

#include "TavrinCore/platform/Fnv1a64.h"

namespace tavrin {

namespace {

// Texts go in with their length, so text moved from one region into the next
// always changes the key.
void feedText(Fnv1a64& h, std::string_view s) {
  h.integer(static_cast<uint64_t>(s.size()));
  h.text(s);
}

}  // namespace

ChordReadingCache& ChordReadingCache::shared() {
  static ChordReadingCache cache;
  return cache;
}

int64_t ChordReadingCache::key(const ChordReading& reading, const TextLane& lane,
                               const std::optional<std::string>& songKey) {
  Fnv1a64 h;
  feedText(h, rawValue(reading.instrument));
  h.byte(reading.numbers ? 1 : 0);
  feedText(h, rawValue(reading.base));
  h.bytes(lane.id.bytes.data(), lane.id.bytes.size());
  feedText(h, lane.name);
  h.integer(static_cast<uint64_t>(lane.regions.size()));
  for (const auto& r : lane.regions) {
    h.bytes(r.id.bytes.data(), r.id.bytes.size());
    h.integer(r.startTick);
    h.integer(r.endTick);
    feedText(h, r.text);
    if (r.colour) {
      h.byte(1);
      feedText(h, rawValue(*r.colour));
    } else {
      h.byte(0);
    }
  }
  if (lane.lineBars) {
    h.byte(1);
    h.integer(*lane.lineBars);
  } else {
    h.byte(0);
  }
  if (songKey) {
    h.byte(1);
    feedText(h, *songKey);
  } else {
    h.byte(0);
  }
  return static_cast<int64_t>(h.value());
}

ChordTranspose::Reading ChordReadingCache::reading(const ChordReading& reading,
                                                   const TextLane& lane,
                                                   const std::optional<std::string>& songKey) {
  const int64_t k = key(reading, lane, songKey);
  {
    std::lock_guard guard(lock_);
    for (const auto& [entryKey, entry] : entries_)
      if (entryKey == k) return entry;
  }
  // Computed without the lock: two callers missing on the same key both
  // compute it and both append it; the first found wins and both age out.
  auto computed = ChordTranspose::apply(reading, lane, songKey);
  std::lock_guard guard(lock_);
  ++misses_;
  if (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
  entries_.emplace_back(k, computed);
  return computed;
}

int64_t ChordReadingCache::misses() const {
  std::lock_guard guard(lock_);
  return misses_;
}

}  // namespace tavrin
