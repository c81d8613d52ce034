#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TavrinCore/chords/ChordReading.h"
#include "TavrinCore/chords/ChordTranspose.h"

namespace tavrin {

// The last few chord readings of lanes, so that a stage view asking again and
// again for a player's lane costs one hash and a short scan. A changed lane,
// key or reading hashes to another key and simply misses; old entries age
// out. Any thread; the reading is computed outside the lock.
class ChordReadingCache {
 public:
  static constexpr size_t kCapacity = 6;

  ChordReadingCache() = default;
  ChordReadingCache(const ChordReadingCache&) = delete;
  ChordReadingCache& operator=(const ChordReadingCache&) = delete;

  // The one process-wide cache.
  static ChordReadingCache& shared();

  ChordTranspose::Reading reading(const ChordReading& reading, const TextLane& lane,
                                  const std::optional<std::string>& songKey);
  int64_t misses() const;

  // The key of a request: everything the reading depends on.
  static int64_t key(const ChordReading& reading, const TextLane& lane,
                     const std::optional<std::string>& songKey);

 private:
  mutable std::mutex lock_;
  std::vector<std::pair<int64_t, ChordTranspose::Reading>> entries_;  // oldest first
  int64_t misses_ = 0;
};

}  // namespace tavrin
