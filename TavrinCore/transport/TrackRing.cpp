#include "TavrinCore/transport/TrackRing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "TavrinCore/audio/LiveStretch.h"
#include "TavrinCore/transport/MixRun.h"
#include "TavrinCore/transport/OutputRoute.h"

namespace tavrin {

TrackRing::TrackRing(int64_t capacity)
    : writeFrame(0),
      readFrame(0),
      endFrame(std::numeric_limits<int64_t>::max()),
      underrunFrames(0),
      capacity_(std::max<int64_t>(capacity, 1)) {
  for (auto& plane : planes_) {
    plane = std::make_unique<float[]>(static_cast<size_t>(capacity_));
    std::fill_n(plane.get(), capacity_, 0.0f);
  }
}

TrackRing::~TrackRing() = default;

void TrackRing::commit(int64_t at, const float* left, const float* right, int64_t frames) noexcept {
  // At most two runs: up to the end of the planes, then from their start.
  for (int64_t done = 0; done < frames;) {
    const int64_t i = slot(at + done);
    const int64_t n = std::min(frames - done, capacity_ - i);
    std::copy_n(left + done, n, planes_[0].get() + i);
    std::copy_n((right ? right : left) + done, n, planes_[1].get() + i);
    done += n;
  }
  writeFrame.store(at + frames);
}

void TrackRing::reset(int64_t start, int64_t end, int64_t channelCount) noexcept {
  channels_ = channelCount < 2 ? 1 : 2;
  readFrame.store(start);
  writeFrame.store(start);
  endFrame.store(end);
}

int64_t TrackRing::room() const noexcept {
  const int64_t r = readFrame.load();
  const int64_t w = std::max(writeFrame.load(), r);
  const int64_t e = endFrame.load();
  return std::max<int64_t>(0, std::min(r + capacity_, e) - w);
}

int64_t TrackRing::write(const float* left, const float* right, int64_t frames) noexcept {
  const int64_t r = readFrame.load();
  int64_t w = writeFrame.load();
  if (w < r) {
    // The consumer overtook us: the frames it passed are never written.
    writeFrame.store(r);
    w = r;
  }
  const int64_t e = endFrame.load();
  const int64_t n = std::max<int64_t>(0, std::min({frames, r + capacity_ - w, e - w}));
  for (int64_t j = 0; j < n; ++j) {
    const int64_t i = slot(w + j);
    planes_[0][static_cast<size_t>(i)] = left[j];
    planes_[1][static_cast<size_t>(i)] = right ? right[j] : left[j];
  }
  writeFrame.store(w + n);
  return n;
}

TrackRing::Take TrackRing::take(int64_t frames) noexcept {
  const int64_t r = readFrame.load();
  const int64_t w = writeFrame.load();
  const int64_t e = endFrame.load();
  // Frames at or after the material end are silence, never missing.
  const int64_t wanted = std::max<int64_t>(0, std::min(frames, e - r));
  const int64_t available = w - r;
  const int64_t got = available < 0 ? 0 : std::min(available, wanted);
  if (wanted > got) underrunFrames.add(wanted - got);
  return {r, got, frames};
}

void TrackRing::release(const Take& take) noexcept {
  readFrame.store(take.start + take.frames);
}

float TrackRing::mix(int64_t frames, float* const* outputs, int channels, int64_t offset,
                     int64_t first, int64_t count, float gainFrom, float gainTo) noexcept {
  const Take t = take(frames);
  if (t.got <= 0 || channels < 1 || (gainFrom == 0.0f && gainTo == 0.0f)) {
    release(t);
    return 0.0f;
  }
  const OutputRoute route = OutputRoute::of(first * 256 + (count & 255), channels);
  mixrun::Gains g;
  g.p0 = gainFrom;
  g.dp = (gainTo - gainFrom) / static_cast<float>(frames);
  const float* left = planes_[0].get();
  const float* right = channels_ >= 2 ? planes_[1].get() : left;
  float* outL = outputs[route.first] + offset;
  float* outR = route.pair ? outputs[route.first + 1] + offset : nullptr;
  const float peak = mixrun::addFromRing(left, right, capacity_, slot(t.start), t.got, route.pair,
                                         channels_ >= 2, outL, outR, g);
  release(t);
  mixrun::prefetch(left, right, capacity_, slot(t.start + frames), frames);
  return peak;
}

}  // namespace tavrin
