#include "TavrinCore/song/AudioFileProbe.h"

#include <cmath>

#include <fmt/format.h>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/song/Texts.h"

namespace tavrin {

AudioFileInfo probeAudioFile(const std::filesystem::path& file) {
  try {
    const AudioFileFormat format = probeAudioFormat(file);
    return {format.sampleRate, format.frames, format.channels};
  } catch (const AudioFileError& e) {
    throw Error(fmt::format(fmt::runtime(texts::song::kAudioOpenFailed), file.filename().string(),
                            e.message()));
  }
}

namespace AudioFileProbe {

std::optional<double> seconds(const std::filesystem::path& file) {
  try {
    const AudioFileFormat format = probeAudioFormat(file);
    const double value = static_cast<double>(format.frames) / format.sampleRate;
    if (std::isfinite(value) && value > 0) return value;
  } catch (const AudioFileError&) {
  }
  return std::nullopt;
}

std::optional<double> sampleRate(const std::filesystem::path& file) {
  try {
    const AudioFileFormat format = probeAudioFormat(file);
    if (std::isfinite(format.sampleRate) && format.sampleRate > 0) return format.sampleRate;
  } catch (const AudioFileError&) {
  }
  return std::nullopt;
}

}  // namespace AudioFileProbe

}  // namespace tavrin
