#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavrin {

// The format of an audio file on disk, as a track needs it.
struct AudioFileInfo {
  double sampleRate = 0;
  int64_t frames = 0;
  int64_t channels = 0;
  bool operator==(const AudioFileInfo&) const = default;
};

// Opens an audio file (WAV, AIFF, CAF ...) for reading and describes it.
// Throws Error with the reader's reason when it cannot be opened as audio.
AudioFileInfo probeAudioFile(const std::filesystem::path& file);

// Length and rate of any audio file, without decoding it; nothing when it
// cannot be opened as audio or the value is not above 0 and finite.
namespace AudioFileProbe {
std::optional<double> seconds(const std::filesystem::path& file);
std::optional<double> sampleRate(const std::filesystem::path& file);
}  // namespace AudioFileProbe

}  // namespace tavrin
