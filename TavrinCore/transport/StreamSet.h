#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TavrinCore/transport/TrackRing.h"

namespace tavrin {

class StemProgram;
class TransportConfig;

// The rings of one staged program at one song position. The streamer owns four
// and reuses them in turn (live, retiring, offered for a seek, offered for a
// chain). Its fields are written by the stem reader thread only while the set
// is none of these; the renderer reads them after the offer's release store.
class StreamSet {
 public:
  explicit StreamSet(int index) : index(index) {}
  StreamSet(const StreamSet&) = delete;
  StreamSet& operator=(const StreamSet&) = delete;

  // Reader thread: appends rings until the set holds `count`; never removes.
  void ensureRings(size_t count, int64_t capacity) {
    while (rings.size() < count) rings.push_back(std::make_unique<TrackRing>(capacity));
  }

  const int index;
  std::vector<std::unique_ptr<TrackRing>> rings;
  int64_t songStartFrame = 0;
  int64_t stageID = 0;
  // Owned by the streamer's program list; the renderer only points at it.
  const StemProgram* program = nullptr;
  // Installed together with the set (kept alive by the streamer, not the set).
  const TransportConfig* config = nullptr;
};

}  // namespace tavrin
