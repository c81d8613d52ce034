#include "TavrinCore/sync/LTCGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "TavrinCore/platform/FileSystem.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/sync/LTCSynth.h"
#include "TavrinCore/sync/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace T = texts::sync;
using namespace timemath;
namespace fs = std::filesystem;

namespace {

template <typename V>
V workBuffer(size_t size) {
  try {
    return V(size);
  } catch (const std::bad_alloc&) {
    throw Error(T::kBufferAllocFailed);
  }
}

// Full scale is 32,768; the positive end clips one step short of it.
int16_t toInt16(float x) {
  const float scaled = std::clamp(x * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<int16_t>(std::lrint(scaled));
}

}  // namespace

bool LTCGenerator::renderSpans(std::span<const Span> spans, double sampleRate, float level,
                               const std::function<bool(const float*, int64_t)>& consume) {
  LTCSynth synth;
  auto chunk = workBuffer<std::vector<float>>(static_cast<size_t>(chunkFrames));
  for (const Span& span : spans) {
    synth.configure(span.domain, sampleRate, 0);
    const int64_t end = saturatingAdd(span.startFrame, std::max<int64_t>(span.frames, 0));
    for (int64_t from = span.startFrame; from < end;) {
      const int64_t count = std::min(chunkFrames, end - from);
      synth.render(from, count, level, chunk.data());
      if (!consume(chunk.data(), count)) return false;
      from += count;
    }
  }
  return true;
}

std::optional<int64_t> LTCGenerator::writeSpans(const fs::path& target, AudioContainer container,
                                                std::span<const Span> spans, double sampleRate,
                                                float level, int64_t channels, int64_t channel,
                                                const std::function<bool(double)>& progress) {
  if (channels < 1 || channel < 0 || channel >= channels) std::abort();
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const fs::path temporary = folder / fmt::format(".{}.ltc-part", Uuid::random().string());
  int64_t total = 0;
  for (const Span& span : spans) total = saturatingAdd(total, std::max<int64_t>(span.frames, 0));
  const auto discard = [&] {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  };
  int64_t written = 0;
  try {
    AudioFileWriter writer(temporary, container, AudioSampleFormat::pcm16, sampleRate, channels);
    auto frame = workBuffer<std::vector<int16_t>>(static_cast<size_t>(chunkFrames * channels));
    // Rendered as exactly ±1, the signal maps to the two 16-bit values of
    // +level and −level, found once, by one multiply-add per sample (exact
    // at ±1, and a loop the compiler vectorises).
    const float sure = std::isnan(level) ? 0.0f : level;
    const auto high = static_cast<float>(toInt16(sure));
    const auto low = static_cast<float>(toInt16(-sure));
    const float half = (high - low) / 2, middle = (high + low) / 2;
    const bool finished = renderSpans(spans, sampleRate, 1.0f, [&](const float* in, int64_t n) {
      const auto width = static_cast<size_t>(channels);
      int16_t* out = frame.data();
      if (width == 1) {
        for (int64_t i = 0; i < n; ++i)
          out[i] = static_cast<int16_t>(static_cast<int32_t>(in[i] * half + middle));
      } else {
        std::fill(out, out + n * channels, int16_t{0});
        for (int64_t i = 0; i < n; ++i)
          out[static_cast<size_t>(i) * width + static_cast<size_t>(channel)] =
              static_cast<int16_t>(static_cast<int32_t>(in[i] * half + middle));
      }
      writer.writeInt16(out, n);
      written += n;
      return !progress || progress(static_cast<double>(written) /
                                   static_cast<double>(std::max<int64_t>(total, 1)));
    });
    if (!finished) {
      discard();
      return std::nullopt;
    }
    writer.close();
    if (const auto error = files::rename(temporary, target)) throw Error(error.message());
  } catch (...) {
    discard();
    throw;
  }
  return written;
}

int64_t LTCGenerator::render(const TimecodeDomain& domain, double sampleRate,
                             double durationSeconds, double preRollSeconds, float level,
                             int64_t channels, int64_t channel, const fs::path& to) {
  if (channels < 1 || channel < 0 || channel >= channels) std::abort();
  const auto container = audioContainerForExtension(to);
  if (!container) throw Error(fmt::format(fmt::runtime(T::kNoAudioType), to.filename().string()));
  // Past 4 GiB a WAVE file's sizes wrap; it becomes RF64 there.
  const AudioContainer written =
      *container == AudioContainer::wav ? AudioContainer::wavOrRF64 : *container;
  const double totalSamples = sampleRate * durationSeconds;
  const int64_t total = std::isfinite(totalSamples) && totalSamples >= 1
                            ? static_cast<int64_t>(std::min(totalSamples, 9.0e18))
                            : 0;
  const double preSamples = sampleRate * preRollSeconds;
  const int64_t pre = std::isfinite(preSamples) ? roundedInt64(preSamples) : 0;
  // File sample 0 is song frame −pre: the origin lies at file sample pre.
  const Span span{domain, saturatingSub(0, pre), total};
  return writeSpans(to, written, {&span, 1}, sampleRate, level, channels, channel).value_or(0);
}

}  // namespace tavrin
