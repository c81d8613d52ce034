#include "TavrinCore/audio/ClickTrack.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "TavrinCore/audio/Texts.h"
#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace {

constexpr int64_t kChunkFrames = 65536;

AudioContainer fileContainer(const std::filesystem::path& location) {
  const auto container = audioContainerForExtension(location);
  if (!container || *container == AudioContainer::flac)
    throw Error(fmt::format(fmt::runtime(texts::audio::kClickFileTypeUnknown),
                            location.filename().string()));
  return *container;
}

// A float sample as the 24-bit integer the file holds.
int32_t toFileInt(float sample) {
  const double scaled = std::round(static_cast<double>(sample) * 8388608.0);
  return static_cast<int32_t>(std::clamp(scaled, -8388608.0, 8388607.0));
}

}  // namespace

int64_t ClickTrack::burstFrames(double sampleRate) noexcept {
  return timemath::flooredInt64(sampleRate * burstSeconds) + 1;
}

float ClickTrack::burstSample(int64_t index, double sampleRate, bool downbeat) noexcept {
  if (index < 0 || !(sampleRate > 0.0)) return 0.0f;
  const double t = static_cast<double>(index) / sampleRate;
  if (t >= burstSeconds) return 0.0f;
  const double amplitude = downbeat ? 0.8 : 0.5;
  const double omega = downbeat ? 10053.096491487338 : 6283.185307179586;
  return static_cast<float>(amplitude * std::exp(-180.0 * t) * std::sin(omega * t));
}

std::vector<ClickTrack::Beat> ClickTrack::beats(const TempoMap& map, double sampleRate,
                                                double durationSeconds) {
  std::vector<Beat> result;
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) return result;
  const int64_t total = timemath::flooredInt64(sampleRate * durationSeconds);
  int64_t tick = 0;
  while (tick < TempoMap::maxTick) {
    const int64_t frame = map.frame(tick, sampleRate);
    if (frame >= total) break;
    const MusicalPosition p = map.position(tick);
    result.push_back({tick, frame, p.beat == 1});
    tick += p.ticksPerBeat;
  }
  return result;
}

std::vector<ClickTrack::Beat> ClickTrack::render(const TempoMap& map, double sampleRate,
                                                 double durationSeconds,
                                                 const std::filesystem::path& location) {
  const std::vector<Beat> list = beats(map, sampleRate, durationSeconds);
  const int64_t total = (sampleRate > 0.0 && std::isfinite(sampleRate))
                            ? timemath::flooredInt64(sampleRate * durationSeconds)
                            : 0;
  const AudioContainer container = fileContainer(location);
  if (std::filesystem::exists(std::filesystem::symlink_status(location))) {
    std::filesystem::remove(location);  // a failure is thrown as it is
  }
  AudioFileWriter file(location, container, AudioSampleFormat::pcm24, sampleRate, 2);

  std::unique_ptr<float[]> left(new (std::nothrow) float[kChunkFrames]);
  std::unique_ptr<int32_t[]> interleaved(new (std::nothrow) int32_t[kChunkFrames * 2]);
  if (!left || !interleaved) throw Error(texts::audio::kClickBufferAllocFailed);

  const int64_t burst = burstFrames(sampleRate);
  size_t next = 0;
  for (int64_t c = 0; c < total; c += kChunkFrames) {
    const int64_t n = std::min(kChunkFrames, total - c);
    const int64_t chunkEnd = c + n;
    std::fill(left.get(), left.get() + n, 0.0f);
    while (next < list.size() && list[next].frame + burst <= c) ++next;
    for (size_t b = next; b < list.size() && list[b].frame < chunkEnd; ++b) {
      const Beat& beat = list[b];
      const int64_t stop = std::min(chunkEnd, beat.frame + burst);
      for (int64_t f = std::max(c, beat.frame); f < stop; ++f)
        left[f - c] += burstSample(f - beat.frame, sampleRate, beat.isDownbeat);
    }
    for (int64_t f = 0; f < n; ++f) {
      const int32_t v = toFileInt(left[f]);
      interleaved[2 * f] = v;
      interleaved[2 * f + 1] = v;
    }
    file.writeInt24(interleaved.get(), n);
  }
  file.close();
  return list;
}

}  // namespace tavrin
