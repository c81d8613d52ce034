#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TavrinCore/platform/AudioFile.h"
#include "support/TempDir.h"

namespace tavrin::test {

// Writes rendered audio (one vector per channel) as a 32-bit float WAV under
// the test-output folder, so that a person can listen to what a test heard.
// Returns the path written, or an empty path when the file could not be made.
inline std::filesystem::path writeListenFile(const std::string& name,
                                             const std::vector<std::vector<float>>& channels,
                                             double sampleRate) {
  if (channels.empty()) return {};
  const auto folder = outputFolder() / "listen";
  std::filesystem::create_directories(folder);
  const auto path = folder / (name + ".wav");
  const size_t frames = channels[0].size();
  std::vector<float> interleaved(frames * channels.size());
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < channels.size(); ++c)
      interleaved[f * channels.size() + c] = f < channels[c].size() ? channels[c][f] : 0.0f;
  try {
    AudioFileWriter file(path, AudioContainer::wav, AudioSampleFormat::float32, sampleRate,
                         static_cast<int64_t>(channels.size()));
    file.writeInterleaved(interleaved.data(), static_cast<int64_t>(frames));
    file.close();
  } catch (const AudioFileError&) {
    return {};
  }
  return path;
}

}  // namespace tavrin::test
