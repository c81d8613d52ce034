#include "TavrinCore/warp/render/WarpEngine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/song/SongFile.h"
#include "TavrinCore/timebase/TimeMath.h"
#include "TavrinCore/warp/render/Texts.h"
#include "TavrinStretch/Stretch.h"

namespace tavrin::WarpEngine {

namespace T = texts::warprender;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kReadFrames = 65536;
constexpr int64_t kConstantBlock = 4 * kReadFrames + 16;
constexpr int64_t kRampedBlock = kReadFrames + 16;
constexpr int64_t kRampedStep = 8192;
// The stretcher takes its input in pieces of this size; a constant block of
// 65,536 input frames is handed over in such pieces, with the output of each
// piece in proportion, so its output queue never has to hold a whole block.
constexpr int64_t kPiece = 8192;

struct StretcherDeleter {
  void operator()(TvWarp* warp) const { tv_warp_destroy(warp); }
};
using Stretcher = std::unique_ptr<TvWarp, StretcherDeleter>;

// One plane per channel, with the pointer table the stretcher takes.
struct Planes {
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
  Planes(int64_t channels, int64_t frames)
      : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames))) {
    for (auto& plane : data) pointers.push_back(plane.data());
  }
  float* const* at(int64_t offset, std::vector<float*>& scratch) const {
    scratch.resize(data.size());
    for (size_t c = 0; c < data.size(); ++c) scratch[c] = pointers[c] + offset;
    return scratch.data();
  }
};

// Hands out exactly n frames per channel from the source, in order, zero
// padded past its end, reading 65,536 frames at a time. The pending samples
// are compacted every 65,536 frames handed out, so memory stays bounded
// whatever the file's length.
class InputReader {
 public:
  InputReader(AudioFileReader& file, int64_t channels)
      : file_(file),
        read_(channels, kReadFrames),
        pending_(static_cast<size_t>(channels)),
        pointers_(static_cast<size_t>(channels)) {}

  // The pointers stay valid until the next call.
  const float* const* take(int64_t n) {
    if (offset_ >= kReadFrames) {
      for (auto& list : pending_)
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(
                                                    std::min<size_t>(list.size(), offset_)));
      offset_ = 0;
    }
    while (pendingFrames() < n && !atEnd_) {
      if (position_ >= file_.format().frames) {
        atEnd_ = true;
        break;
      }
      const int64_t got = file_.read(position_, read_.pointers.data(), kReadFrames);
      if (got <= 0) {
        atEnd_ = true;
        break;
      }
      position_ += got;
      for (size_t c = 0; c < pending_.size(); ++c)
        pending_[c].insert(pending_[c].end(), read_.data[c].begin(),
                           read_.data[c].begin() + static_cast<std::ptrdiff_t>(got));
    }
    const size_t need = offset_ + static_cast<size_t>(std::max<int64_t>(n, 0));
    for (size_t c = 0; c < pending_.size(); ++c) {
      // Past the end only zeros remain, so padding the list itself is the
      // same as answering zeros.
      if (pending_[c].size() < need) pending_[c].resize(need, 0.0f);
      pointers_[c] = pending_[c].data() + offset_;
    }
    offset_ += static_cast<size_t>(std::max<int64_t>(n, 0));
    return pointers_.data();
  }

 private:
  int64_t pendingFrames() const {
    return pending_.empty()
               ? 0
               : static_cast<int64_t>(pending_[0].size()) - static_cast<int64_t>(offset_);
  }

  AudioFileReader& file_;
  Planes read_;
  std::vector<std::vector<float>> pending_;
  std::vector<const float*> pointers_;
  size_t offset_ = 0;
  int64_t position_ = 0;
  bool atEnd_ = false;
};

// The destination's container: its own extension, else (a ".partial" name)
// the one before it, else CAF.
AudioContainer containerFor(const Path& destination) {
  if (auto c = audioContainerForExtension(destination)) return *c;
  if (auto c = audioContainerForExtension(destination.parent_path() / destination.stem()))
    return *c;
  return AudioContainer::caf;
}

void removeQuietly(const Path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

void checkRatio(const Path& source, double ratio) {
  if (!(std::isfinite(ratio) && ratio >= minRatio && ratio <= maxRatio))
    throw Error(fmt::format(fmt::runtime(T::kUnusableRatio), source.filename().string(), ratio,
                            minRatio, maxRatio));
}

void checkPitch(const Path& source, double semitones) {
  if (!std::isfinite(semitones))
    throw Error(
        fmt::format(fmt::runtime(T::kUnusablePitch), source.filename().string(), semitones));
}

// Everything a render holds between the common start and its end.
struct Session {
  AudioFileReader file;
  int64_t channels = 0;
  double rate = 0;
  int64_t length = 0;
  int64_t outFrames = 0;
  int64_t written = 0;
  Path destination;
  std::optional<AudioFileWriter> writer;
  Stretcher stretcher;
  const Progress& progress;
  const Cancelled& cancelled;

  Session(const Path& source, const Path& dest, const Progress& p, const Cancelled& c)
      : file(source, kReadFrames), destination(dest), progress(p), cancelled(c) {
    channels = file.format().channels;
    rate = file.format().sampleRate;
    length = file.format().frames;
    if (channels < 1 || !(rate > 0))
      throw SongFile::LoadError(
          fmt::format(fmt::runtime(T::kNoChannels), source.filename().string()));
  }

  // Removes what stands at the destination and creates it.
  void create() {
    removeQuietly(destination);
    writer.emplace(destination, containerFor(destination), AudioSampleFormat::float32, rate,
                   channels);
  }

  void startStretcher(double semitones) {
    stretcher.reset(tv_warp_create(static_cast<int32_t>(channels), seed, rate, semitones));
    if (!stretcher) throw SongFile::LoadError(T::kEngineDidNotStart);
  }

  // Writes a block, cut so that the file never exceeds outFrames. A failed
  // write leaves the partly written destination for the caller.
  void write(float* const* planes, int64_t frames) {
    const int64_t n = std::min(frames, outFrames - written);
    if (n <= 0) return;
    try {
      writer->writePlanes(planes, n);
    } catch (...) {
      stretcher.reset();
      writer.reset();
      throw;
    }
    written += n;
  }

  void checkCancel() {
    if (cancelled && cancelled()) {
      stretcher.reset();
      writer.reset();
      removeQuietly(destination);
      throw RenderCancelled();
    }
  }

  void report(double fraction) const {
    if (progress) progress(fraction);
  }

  void finish() {
    report(1.0);
    stretcher.reset();
    writer->close();
    writer.reset();
  }
};

}  // namespace

void render(const Path& source, const Path& destination, double ratio, double semitones,
            const std::optional<WarpTime::Ramp>& ramp, const Progress& progress,
            const Cancelled& cancelled) {
  std::vector<WarpTime::Ramp> ramps;
  if (ramp) ramps.push_back(*ramp);
  render(source, destination, ratio, semitones, ramps, progress, cancelled);
}

void render(const Path& source, const Path& destination, double ratio, double semitones,
            const std::vector<WarpTime::Ramp>& ramps, const Progress& progress,
            const Cancelled& cancelled) {
  checkRatio(source, ratio);
  const WarpTime time = WarpTime::make(ratio, ramps);
  if (!time.ramps.empty())
    renderRamped(source, destination, time, semitones, progress, cancelled);
  else
    renderConstant(source, destination, ratio, semitones, progress, cancelled);
}

void renderConstant(const Path& source, const Path& destination, double ratio, double semitones,
                    const Progress& progress, const Cancelled& cancelled) {
  // Refused before the ratio becomes a frame count.
  checkRatio(source, ratio);
  checkPitch(source, semitones);
  Session s(source, destination, progress, cancelled);
  s.outFrames = timemath::roundedInt64(static_cast<double>(s.length) / ratio);
  s.create();
  Planes out(s.channels, kConstantBlock);
  if (s.length < 1 || s.outFrames < 1) {
    s.writer->close();
    return;
  }
  InputReader input(s.file, s.channels);
  s.startStretcher(semitones);
  TvWarp* warp = s.stretcher.get();
  std::vector<float*> scratch;

  double playbackRate = static_cast<double>(s.length) / static_cast<double>(s.outFrames);
  const int64_t seekLen = tv_warp_seek_length(warp, playbackRate);
  int64_t streamFrames = s.outFrames;
  int64_t effective = s.length;
  if (s.length < seekLen) {
    // Shorter than the stretcher's priming: drive it as if the source were
    // that long; the file still gets only outFrames.
    streamFrames =
        std::max<int64_t>(1, timemath::roundedInt64(static_cast<double>(seekLen) / ratio));
    playbackRate = static_cast<double>(seekLen) / static_cast<double>(streamFrames);
    effective = seekLen;
  }
  tv_warp_start(warp, input.take(seekLen), static_cast<int32_t>(seekLen));
  const int64_t outAfterSeek = std::max<int64_t>(
      0, streamFrames - static_cast<int64_t>(static_cast<double>(seekLen) / playbackRate));
  const int64_t remaining = effective - seekLen;

  int64_t produced = 0;
  if (remaining < 1) {
    if (outAfterSeek >= 1) {
      const int64_t n = std::min(outAfterSeek, kConstantBlock);
      tv_warp_process(warp, nullptr, 0, out.pointers.data(), static_cast<int32_t>(n));
      s.write(out.pointers.data(), n);
      produced = n;
    }
  } else {
    int64_t consumed = 0;
    while (consumed < remaining) {
      s.checkCancel();
      const int64_t chunk = std::min(kReadFrames, remaining - consumed);
      const int64_t next = consumed + chunk;
      const int64_t target =
          next == remaining
              ? outAfterSeek
              : timemath::roundedInt64(static_cast<double>(outAfterSeek) *
                                       static_cast<double>(next) / static_cast<double>(remaining));
      const int64_t outCount = std::clamp<int64_t>(target - produced, 0, kConstantBlock);
      const float* const* in = input.take(chunk);
      // The chunk in pieces, each piece's output in proportion, together
      // exactly chunk in and outCount out.
      int64_t pieceIn = 0, pieceOut = 0;
      std::vector<const float*> from(static_cast<size_t>(s.channels));
      while (pieceIn < chunk) {
        const int64_t nextIn = std::min(chunk, pieceIn + kPiece);
        const int64_t nextOut =
            nextIn == chunk
                ? outCount
                : timemath::roundedInt64(static_cast<double>(outCount) *
                                         static_cast<double>(nextIn) / static_cast<double>(chunk));
        for (size_t c = 0; c < from.size(); ++c) from[c] = in[c] + pieceIn;
        tv_warp_process(warp, from.data(), static_cast<int32_t>(nextIn - pieceIn),
                        out.at(pieceOut, scratch), static_cast<int32_t>(nextOut - pieceOut));
        pieceIn = nextIn;
        pieceOut = nextOut;
      }
      produced += outCount;
      s.write(out.pointers.data(), outCount);
      s.report(static_cast<double>(next) / static_cast<double>(remaining));
      consumed = next;
    }
  }
  int64_t tail = streamFrames - produced;
  while (tail > 0) {
    const int64_t n = std::min(tail, kConstantBlock);
    tv_warp_flush(warp, out.pointers.data(), static_cast<int32_t>(n), playbackRate);
    s.write(out.pointers.data(), n);
    tail -= n;
  }
  s.finish();
}

void renderRamped(const Path& source, const Path& destination, const WarpTime& time,
                  double semitones, const Progress& progress, const Cancelled& cancelled) {
  checkRatio(source, time.ratio);
  for (const WarpTime::Ramp& r : time.ramps) checkRatio(source, r.toRatio);
  checkPitch(source, semitones);
  Session s(source, destination, progress, cancelled);
  s.outFrames = time.conformedFrames(s.length, s.rate);
  s.create();
  Planes out(s.channels, kRampedBlock);
  if (s.length < 1 || s.outFrames < 1) {
    s.writer->close();
    return;
  }
  InputReader input(s.file, s.channels);
  s.startStretcher(semitones);
  TvWarp* warp = s.stretcher.get();

  const int64_t inLatency = tv_warp_seek_length(warp, 0);
  const int64_t outLatency = tv_warp_seek_length(warp, 1) - inLatency;
  const double rate = s.rate;
  auto f = [&](int64_t p) { return timemath::roundedInt64(time.originalFrame(p, rate)); };
  // Where the input must stand when played frame p comes out. At one ratio
  // the stretcher holds the output latency of stretched frames; while the
  // ratio moves, the frames it holds follow the ratio about twice as far
  // ahead (measured: with the input only one latency ahead, a click after a
  // ramp from 1.0 to 1.2 came some 350 frames late). So the input runs
  // ahead by twice the output latency mapped through the warp time, less
  // what the priming at the starting ratio already holds.
  const int64_t lead = 2 * outLatency;
  const int64_t base = f(outLatency) - f(lead);
  auto g = [&](int64_t p) { return f(p + lead) + base; };
  const int64_t prime = inLatency + f(outLatency);
  const int64_t limit = std::max(prime, s.length);

  // The last played frame whose input, running ahead by the output latency,
  // still lies within the input there is.
  int64_t lo = 0, hi = s.outFrames;
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo + 1) / 2;
    if (inLatency + g(mid) <= limit)
      lo = mid;
    else
      hi = mid - 1;
  }
  const int64_t feedable = lo;

  tv_warp_start(warp, input.take(prime), static_cast<int32_t>(prime));
  int64_t done = 0;
  while (done < feedable) {
    s.checkCancel();
    const int64_t step = std::min(kRampedStep, feedable - done);
    const int64_t next = done + step;
    const int64_t inCount = next == feedable ? limit - (inLatency + g(done)) : g(next) - g(done);
    const int64_t n = std::max<int64_t>(0, inCount);
    tv_warp_process(warp, input.take(n), static_cast<int32_t>(n), out.pointers.data(),
                    static_cast<int32_t>(step));
    s.write(out.pointers.data(), step);
    s.report(static_cast<double>(next) / static_cast<double>(s.outFrames));
    done = next;
  }
  int64_t tail = s.outFrames - done;
  const double endRate = time.ratioAtRecorded(static_cast<double>(s.length) / rate);
  // The tail comes out of the stretcher's queue in blocks it can hold.
  while (tail > 0) {
    const int64_t n = std::min(tail, kRampedBlock);
    tv_warp_flush(warp, out.pointers.data(), static_cast<int32_t>(n), endRate);
    s.write(out.pointers.data(), n);
    tail -= n;
  }
  s.finish();
}

}  // namespace tavrin::WarpEngine
