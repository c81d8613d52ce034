#include "TavrinCore/audio/LiveStretch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "TavrinCore/timebase/TimeMath.h"
#include "TavrinStretch/Stretch.h"

namespace tavrin {

namespace {

const std::vector<WarpTime::Ramp> kNoRamps;
const std::vector<WarpPlan::PitchStep> kNoSteps;

int64_t stepFrame(const WarpPlan::PitchStep& step, double rate) {
  return timemath::roundedInt64(rate * step.at);
}

double pitchAtFrame(int64_t frame, double base, const std::vector<WarpPlan::PitchStep>& steps,
                    double rate) {
  double pitch = base;
  for (const auto& step : steps)
    if (stepFrame(step, rate) <= frame) pitch = step.semitones;
  return pitch;
}

// The highest ratio the planes are sized for: well past the tempo range a
// song can be set to, so only absurd exact returns would be cut short.
constexpr double kSizedRatio = 4.0;

}  // namespace

LiveStretch::ReadBuffer::ReadBuffer(int channels, int64_t frames) : capacity(frames) {
  planes.assign(static_cast<size_t>(std::max(channels, 1)),
                std::vector<float>(static_cast<size_t>(frames), 0.0f));
  for (auto& p : planes) pointers.push_back(p.data());
}

LiveStretch::LiveStretch(int fileChannels, double semitones, double rate)
    : channels_(fileChannels < 2 ? 1 : 2), semitones_(semitones), rate_(rate), pitch_(semitones) {
  warp_ = tv_warp_create_live(channels_, 22339, rate, semitones);
  if (!warp_) std::abort();  // the stretcher is part of the program, not of any input
  inLatency_ = tv_warp_seek_length(warp_, 0);
  outLatency_ = tv_warp_seek_length(warp_, 1) - inLatency_;
  inputCapacity_ = std::max<int64_t>(capacity, tv_warp_seek_length(warp_, kSizedRatio) + 1);
  for (int c = 0; c < 2; ++c) {
    input_[c] = std::make_unique<float[]>(static_cast<size_t>(inputCapacity_));
    output_[c] = std::make_unique<float[]>(static_cast<size_t>(capacity));
    inputPointers_[c] = input_[c].get();
  }
  warpNow_.ramps.reserve(64);
  warpOld_.ramps.reserve(64);
}

LiveStretch::~LiveStretch() {
  tv_warp_destroy(warp_);
}

int64_t LiveStretch::blockFrames(int64_t n, double ratio) {
  const double r = std::isnan(ratio) ? 1.0 : std::max(ratio, 1.0);
  return std::max<int64_t>(static_cast<int64_t>(std::floor(static_cast<double>(n - 64) / r)), 1);
}

int64_t LiveStretch::latencyFrames(double sampleRate) {
  static std::mutex lock;
  static std::map<double, int64_t> table;
  std::lock_guard<std::mutex> hold(lock);
  auto found = table.find(sampleRate);
  if (found != table.end()) return found->second;
  TvWarp* warp = tv_warp_create_live(2, 0, sampleRate, 0);
  if (!warp) std::abort();
  const int64_t frames = tv_warp_seek_length(warp, 1) - tv_warp_seek_length(warp, 0);
  tv_warp_destroy(warp);
  table.emplace(sampleRate, frames);
  return frames;
}

int64_t LiveStretch::firstPitchDifference(double oldSemitones,
                                          const std::vector<WarpPlan::PitchStep>& oldSteps,
                                          double newSemitones,
                                          const std::vector<WarpPlan::PitchStep>& newSteps,
                                          double rate) {
  constexpr int64_t highest = std::numeric_limits<int64_t>::max();
  if (oldSemitones != newSemitones) return std::numeric_limits<int64_t>::min();
  if (oldSteps == newSteps) return highest;
  // Walk the step frames of both lists upwards without building a list.
  int64_t after = std::numeric_limits<int64_t>::min();
  for (;;) {
    int64_t next = highest;
    for (const auto* steps : {&oldSteps, &newSteps})
      for (const auto& step : *steps) {
        const int64_t f = stepFrame(step, rate);
        if (f > after && f < next) next = f;
      }
    if (next == highest) return highest;
    if (pitchAtFrame(next, oldSemitones, oldSteps, rate) !=
        pitchAtFrame(next, newSemitones, newSteps, rate))
      return next;
    after = next;
  }
}

double LiveStretch::filePosition(int64_t conformed) const {
  if (warpNow_.ramps.empty()) return warpNow_.ratio * static_cast<double>(conformed);
  const double played0 = WarpTime::played(0, warpNow_.ratio, warpNow_.ramps);
  return rate_ * WarpTime::recorded(static_cast<double>(conformed) / rate_ + played0,
                                    warpNow_.ratio, warpNow_.ramps);
}

int64_t LiveStretch::inputFrame(int64_t conformed) const {
  return inLatency_ +
         timemath::roundedInt64(filePosition(conformed) + static_cast<double>(outLatency_));
}

double LiveStretch::pitchAt(int64_t songFrame, const Request& request) const {
  return pitchAtFrame(songFrame, request.semitones,
                      request.pitchSteps ? *request.pitchSteps : kNoSteps, rate_);
}

void LiveStretch::setPitch(double semitones) {
  if (semitones == pitch_) return;
  tv_warp_set_semitones(warp_, rate_, semitones);
  pitch_ = semitones;
}

bool LiveStretch::loadInput(File& file, ReadBuffer& buffer, int64_t fileLength, int64_t start,
                            int64_t count) {
  const int64_t n = std::clamp<int64_t>(count, 0, inputCapacity_);
  for (int c = 0; c < channels_; ++c) std::fill(input_[c].get(), input_[c].get() + n, 0.0f);
  const int64_t from = std::max<int64_t>(start, 0);
  const int64_t to = std::min(fileLength, start + n);
  if (from >= to) return true;
  if (!file.seek(from)) return false;
  const int bufferChannels = static_cast<int>(buffer.planes.size());
  int64_t at = from;
  while (at < to) {
    const int64_t want = std::min(to - at, buffer.capacity);
    const int64_t got = file.read(buffer.pointers.data(), want);
    if (got < 0) return false;
    if (got == 0) break;
    for (int c = 0; c < channels_; ++c) {
      const float* src = buffer.pointers[static_cast<size_t>(std::min(c, bufferChannels - 1))];
      std::copy(src, src + got, input_[c].get() + (at - start));
    }
    at += got;
  }
  return true;
}

void LiveStretch::rememberRequest(const Request& request) {
  if (!spec_) spec_.emplace();
  spec_->ratio = request.ratio;
  spec_->semitones = request.semitones;
  spec_->ramps = request.ramps ? *request.ramps : kNoRamps;
  spec_->pitchSteps = request.pitchSteps ? *request.pitchSteps : kNoSteps;
}

bool LiveStretch::changesWithRamps(const Request& request) {
  const auto& ramps = request.ramps ? *request.ramps : kNoRamps;
  const auto& steps = request.pitchSteps ? *request.pitchSteps : kNoSteps;
  const double oldRatio = spec_ ? spec_->ratio : ratio_;
  const double oldSemitones = spec_ ? spec_->semitones : semitones_;
  const auto& oldRamps = spec_ ? spec_->ramps : kNoRamps;
  const auto& oldSteps = spec_ ? spec_->pitchSteps : kNoSteps;
  if (oldRatio == request.ratio && oldSemitones == request.semitones && oldRamps == ramps &&
      oldSteps == steps)
    return false;
  if (nextConformedFrame_ == none) return true;
  if (oldSemitones != request.semitones) return true;
  warpOld_.ratio = WarpTime::cleaned(oldRamps, oldRatio, warpOld_.ramps);
  const double d = warpOld_.firstDifference(warpNow_);
  auto pitchTest = [&] {
    return firstPitchDifference(oldSemitones, oldSteps, request.semitones, steps, rate_) <
           request.songFrame + outLatency_;
  };
  if (std::isinf(d) && d > 0) return pitchTest();
  if (!std::isfinite(d)) return true;
  const double p = warpOld_.ramps.empty() ? d / warpOld_.ratio
                                          : WarpTime::played(d, warpOld_.ratio, warpOld_.ramps) -
                                                WarpTime::played(0, warpOld_.ratio, warpOld_.ramps);
  if (static_cast<double>(request.conformedFrame + outLatency_) <= rate_ * p) return pitchTest();
  return true;
}

bool LiveStretch::read(File& file, ReadBuffer& buffer, const Request& request) {
  const auto& ramps = request.ramps ? *request.ramps : kNoRamps;
  warpNow_.ratio = WarpTime::cleaned(ramps, request.ratio, warpNow_.ramps);
  const bool withRamps = !warpNow_.ramps.empty();
  const int64_t frames = std::clamp<int64_t>(request.frames, 0, capacity);
  const bool jumped = needsPrime_ || request.songFrame != nextSongFrame_ ||
                      request.conformedFrame != nextConformedFrame_ || fileID_ == nullptr ||
                      fileID_ != file.identity();

  if (withRamps) {
    const bool change = changesWithRamps(request);
    if (jumped || change) {
      rememberRequest(request);
      ratio_ = request.ratio;
      fileID_ = file.identity();
      const auto start = static_cast<int64_t>(std::floor(filePosition(request.conformedFrame)));
      const int64_t length = std::min(
          std::max(inputFrame(request.conformedFrame) - start, inLatency_), inputCapacity_);
      if (!loadInput(file, buffer, request.fileLength, start, length)) {
        needsPrime_ = true;
        return false;
      }
      setPitch(pitchAt(request.songFrame + outLatency_, request));
      tv_warp_start(warp_, inputPointers_, static_cast<int32_t>(length));
      nextInput_ = start + length;
      ++primes_;
    }
  } else {
    const auto& steps = request.pitchSteps ? *request.pitchSteps : kNoSteps;
    const auto& oldSteps = spec_ ? spec_->pitchSteps : kNoSteps;
    const double oldSemitones = spec_ ? spec_->semitones : semitones_;
    const bool holds =
        oldSteps == steps || firstPitchDifference(oldSemitones, oldSteps, request.semitones, steps,
                                                  rate_) >= request.songFrame + outLatency_;
    const bool specHasRamps = spec_ && !spec_->ramps.empty();
    if (jumped || request.ratio != ratio_ || specHasRamps || !holds) {
      ratio_ = request.ratio;
      fileID_ = file.identity();
      const auto start =
          static_cast<int64_t>(std::floor(ratio_ * static_cast<double>(request.conformedFrame)));
      const int64_t length = std::min<int64_t>(tv_warp_seek_length(warp_, ratio_), inputCapacity_);
      if (!loadInput(file, buffer, request.fileLength, start, length)) {
        needsPrime_ = true;
        return false;
      }
      setPitch(pitchAt(request.songFrame + outLatency_, request));
      tv_warp_start(warp_, inputPointers_, static_cast<int32_t>(length));
      nextInput_ = base_ = start + length;
      outDone_ = 0;
      ++primes_;
    }
  }

  if (withRamps || (request.pitchSteps && !request.pitchSteps->empty()))
    rememberRequest(request);
  else
    spec_.reset();
  if (withRamps) ratio_ = request.ratio;
  needsPrime_ = false;
  if (!readBlock(file, buffer, request, withRamps)) {
    needsPrime_ = true;
    return false;
  }
  if (!withRamps) outDone_ += frames;
  nextSongFrame_ = request.songFrame + frames;
  nextConformedFrame_ = request.conformedFrame + frames;
  return true;
}

bool LiveStretch::readBlock(File& file, ReadBuffer& buffer, const Request& request,
                            bool withRamps) {
  const int64_t frames = std::clamp<int64_t>(request.frames, 0, capacity);
  const auto& steps = request.pitchSteps ? *request.pitchSteps : kNoSteps;
  int64_t done = 0;
  while (done < frames) {
    setPitch(pitchAt(request.songFrame + done + outLatency_, request));
    int64_t end = frames;
    for (const auto& step : steps) {
      const int64_t split = stepFrame(step, rate_) - outLatency_ - request.songFrame;
      if (split > done && split < end) end = split;
    }
    const int64_t target =
        withRamps
            ? std::max(inputFrame(request.conformedFrame + end), nextInput_)
            : std::max(base_ + timemath::roundedInt64(ratio_ * static_cast<double>(outDone_ + end)),
                       nextInput_);
    const int64_t count = std::min(target - nextInput_, inputCapacity_);
    if (!loadInput(file, buffer, request.fileLength, nextInput_, count)) return false;
    float* out[2] = {output_[0].get() + done, output_[1].get() + done};
    tv_warp_process(warp_, inputPointers_, static_cast<int32_t>(count), out,
                    static_cast<int32_t>(end - done));
    nextInput_ = target;
    done = end;
  }
  return true;
}

}  // namespace tavrin
