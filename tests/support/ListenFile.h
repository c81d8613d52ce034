#pragma once

#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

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
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = static_cast<int>(channels.size());
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return {};
  const size_t frames = channels[0].size();
  std::vector<float> interleaved(frames * channels.size());
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < channels.size(); ++c)
      interleaved[f * channels.size() + c] = f < channels[c].size() ? channels[c][f] : 0.0f;
  sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
  sf_close(file);
  return path;
}

}  // namespace tavrin::test
