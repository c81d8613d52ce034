#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TavrinCore/realtime/AtomicFloat.h"
#include "TavrinCore/realtime/AtomicInt64.h"
#include "TavrinCore/transport/StemFile.h"

namespace tavrin {

// A loaded song's tracks as the render thread sees them: one gain, routing
// word, peak and read-ahead per track slot. The engine writes gains and
// routings at any time; the renderer reads them every span and raises peaks.
class StemProgram {
 public:
  StemProgram(int64_t id, size_t tracks);
  // One track per source.
  StemProgram(int64_t id, std::vector<StemSource> sources);
  StemProgram(const StemProgram&) = delete;
  StemProgram& operator=(const StemProgram&) = delete;

  const int64_t id;
  size_t trackCount() const { return gains.size(); }

  std::vector<std::unique_ptr<AtomicFloat>> gains;
  // First device channel × 256 + channel count (2: channels 1 and 2).
  std::vector<std::unique_ptr<AtomicInt64>> routing;
  std::vector<std::unique_ptr<AtomicFloat>> peaks;
  std::vector<std::unique_ptr<AtomicInt64>> readAheads;

 private:
  friend class StemStreamer;
  // The tracks' sources. Guarded by the streamer's lock; replaced as a whole
  // on a live edit, so the reader's copy is one reference, not a deep copy.
  std::shared_ptr<const std::vector<StemSource>> sources_;
};

}  // namespace tavrin
