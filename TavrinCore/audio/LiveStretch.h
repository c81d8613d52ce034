#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "TavrinCore/timebase/WarpTime.h"
#include "TavrinCore/warp/WarpPlan.h"

struct TvWarp;

namespace tavrin {

// What a live stretch must do: tempo ratio, key, tempo ramps, pitch steps.
struct LiveSpec {
  double ratio = 1;
  double semitones = 0;
  std::vector<WarpTime::Ramp> ramps;
  std::vector<WarpPlan::PitchStep> pitchSteps;
  bool operator==(const LiveSpec&) const = default;
};

// Stretches one audio file of one stem live, block by block, on the stem
// reader thread. Keeps its stretcher primed across blocks, primes it again
// exactly at the requested place after a jump or a plan change, and retunes
// it at pitch steps.
//
// Stem reader thread: no locks, and no allocation while streaming.
class LiveStretch {
 public:
  // The source: an open audio file as the stem reader sees it.
  class File {
   public:
    virtual ~File() = default;
    // Stays the same for as long as the file is open; compared to tell files apart.
    virtual const void* identity() const = 0;
    virtual int channels() const = 0;
    // Sets the read position. False when the file cannot be read.
    virtual bool seek(int64_t frame) = 0;
    // Reads up to `frames` frames into the planes (one per channel) from the
    // read position. The count read (0 at the end), or −1 on a read error.
    virtual int64_t read(float* const* planes, int64_t frames) = 0;
  };

  // The reader's reusable read buffer in the file's channel count.
  struct ReadBuffer {
    ReadBuffer(int channels, int64_t capacity);
    std::vector<std::vector<float>> planes;
    std::vector<float*> pointers;
    int64_t capacity;
  };

  struct Request {
    int64_t fileLength = 0;
    const std::vector<WarpTime::Ramp>* ramps = nullptr;
    const std::vector<WarpPlan::PitchStep>* pitchSteps = nullptr;
    int64_t songFrame = 0;
    int64_t conformedFrame = 0;
    int64_t frames = 0;
    double ratio = 1;
    double semitones = 0;
  };

  static constexpr int64_t none = std::numeric_limits<int64_t>::min();
  static constexpr int64_t capacity = 16384;

  LiveStretch(int fileChannels, double semitones, double rate);
  ~LiveStretch();
  LiveStretch(const LiveStretch&) = delete;
  LiveStretch& operator=(const LiveStretch&) = delete;

  // Produces request.frames (at most `capacity`) output frames into output().
  // False when reading the file failed; the next read primes again.
  bool read(File& file, ReadBuffer& buffer, const Request& request);

  const float* output(int channel) const { return output_[channel].get(); }

  // The largest output block whose input still fits the planes.
  static int64_t blockFrames(int64_t n, double ratio);
  // Output latency of a two-channel live stretcher at that rate, measured
  // once per rate for the process.
  static int64_t latencyFrames(double sampleRate);

  static int64_t firstPitchDifference(double oldSemitones,
                                      const std::vector<WarpPlan::PitchStep>& oldSteps,
                                      double newSemitones,
                                      const std::vector<WarpPlan::PitchStep>& newSteps,
                                      double rate);

  int channels() const { return channels_; }
  // The key it was made for (pitch() follows pitch steps).
  double semitones() const { return semitones_; }
  double rate() const { return rate_; }
  double pitch() const { return pitch_; }
  int64_t inLatency() const { return inLatency_; }
  int64_t outLatency() const { return outLatency_; }
  int64_t inputCapacity() const { return inputCapacity_; }
  int64_t nextSongFrame() const { return nextSongFrame_; }
  int64_t nextConformedFrame() const { return nextConformedFrame_; }
  int64_t nextInput() const { return nextInput_; }
  int64_t base() const { return base_; }
  int64_t outDone() const { return outDone_; }
  bool needsPrime() const { return needsPrime_; }
  int primes() const { return primes_; }
  TvWarp* warp() const { return warp_; }

 private:
  double filePosition(int64_t conformed) const;
  int64_t inputFrame(int64_t conformed) const;
  double pitchAt(int64_t songFrame, const Request& request) const;
  void setPitch(double semitones);
  bool loadInput(File& file, ReadBuffer& buffer, int64_t fileLength, int64_t start, int64_t count);
  bool changesWithRamps(const Request& request);
  bool readBlock(File& file, ReadBuffer& buffer, const Request& request, bool withRamps);
  void rememberRequest(const Request& request);

  int channels_;
  double semitones_;
  double rate_;
  TvWarp* warp_;
  double pitch_;
  std::unique_ptr<float[]> input_[2];
  std::unique_ptr<float[]> output_[2];
  const float* inputPointers_[2] = {nullptr, nullptr};
  // Priming feeds a whole seek length at once. At 96 kHz and above that is
  // more than 16384 frames, so the input planes are sized from the rate.
  int64_t inputCapacity_;
  int64_t nextSongFrame_ = none;
  int64_t nextConformedFrame_ = none;
  const void* fileID_ = nullptr;
  double ratio_ = 1;
  std::optional<LiveSpec> spec_;
  int64_t inLatency_;
  int64_t outLatency_;
  int64_t nextInput_ = 0;
  int64_t base_ = 0;
  int64_t outDone_ = 0;
  bool needsPrime_ = true;
  int primes_ = 0;
  // The cleaned warp of the request being read, reused block after block.
  WarpTime warpNow_;
  WarpTime warpOld_;
};

}  // namespace tavrin
