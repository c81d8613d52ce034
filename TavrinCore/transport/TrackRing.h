#pragma once

#include <cstdint>
#include <memory>

#include "TavrinCore/realtime/AtomicInt64.h"

namespace tavrin {

class LiveStretch;

// The audio of one track on its way from the stem reader thread (the only
// producer) to the render thread (the only consumer). Positions are song
// frames: frame f lives at f mod capacity of each plane, so a seek only moves
// the positions and never copies audio.
//
// Ordering: the producer writes samples, then publishes writeFrame (release);
// the consumer loads the positions (acquire) before reading samples and
// publishes readFrame (release) after, so the producer reuses a slot only once
// the consumer has passed it.
class TrackRing {
 public:
  // How many frames a take found written, and where they start.
  struct Take {
    int64_t start = 0;   // song frame of the first frame taken
    int64_t got = 0;     // frames available from `start` on; the rest is silence
    int64_t frames = 0;  // frames the read position moves on by at release()
  };

  explicit TrackRing(int64_t capacity);
  ~TrackRing();
  TrackRing(const TrackRing&) = delete;
  TrackRing& operator=(const TrackRing&) = delete;

  int64_t capacity() const noexcept { return capacity_; }
  int channels() const noexcept { return channels_; }
  const float* plane(int index) const noexcept { return planes_[index & 1].get(); }
  // Slot of a song frame, also for negative frames.
  int64_t slot(int64_t frame) const noexcept {
    const int64_t r = frame % capacity_;
    return r < 0 ? r + capacity_ : r;
  }

  AtomicInt64 writeFrame;
  AtomicInt64 readFrame;
  AtomicInt64 endFrame;
  AtomicInt64 underrunFrames;

  // Producer thread, and only while the renderer does not read this ring.
  void reset(int64_t start, int64_t end, int64_t channelCount) noexcept;

  // Producer thread: appends frames after writeFrame (left and right planes;
  // right may be null for one channel), never past the consumer's room or the
  // material end. Catches up with a consumer that overtook it first. Returns
  // the frames written.
  int64_t write(const float* left, const float* right, int64_t frames) noexcept;
  // Producer thread: stores frames at song frames at ..< at + frames (right
  // may be null for one channel) and publishes writeFrame = at + frames. The
  // caller sized the block by the room it saw; a consumer that moved on since
  // only makes room, so the block lands where it belongs.
  void commit(int64_t at, const float* left, const float* right, int64_t frames) noexcept;
  // Producer thread: frames that can be written now.
  int64_t room() const noexcept;

  // Render thread: no allocation, no locks. Takes m frames: counts the frames
  // inside the material that were not yet written as underrun. The read
  // position stays where it is until release(), so the producer cannot refill
  // the slots while the caller still reads them from the planes.
  Take take(int64_t frames) noexcept;
  // Render thread: after the taken frames were read, advances the read
  // position by all m frames, so the ring stays in step with the timeline
  // whatever happened.
  void release(const Take& take) noexcept;

  // Render thread: takes `frames` frames and adds them, with a gain ramp from
  // gainFrom (frame 0) towards gainTo (one frame after the span), into the
  // outputs by the routing rule. Returns the peak of what was added.
  float mix(int64_t frames, float* const* outputs, int channels, int64_t offset, int64_t first,
            int64_t count, float gainFrom, float gainTo) noexcept;

  // The producer's live stretchers of this ring: its own region's and the
  // outgoing region's of a crossfade. Only the stem reader thread uses them.
  std::unique_ptr<LiveStretch> live;
  std::unique_ptr<LiveStretch> liveA;

 private:
  int64_t capacity_;
  int channels_ = 2;
  std::unique_ptr<float[]> planes_[2];
};

}  // namespace tavrin
