#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tavrin {

class TempoMap;

// The click as a formula, the beat list of a whole song, and the offline
// click-track file.
struct ClickTrack {
  static constexpr double burstSeconds = 0.03;

  struct Beat {
    int64_t tick = 0;
    int64_t frame = 0;  // onset at the given rate
    bool isDownbeat = false;
    bool operator==(const Beat&) const = default;
  };

  // Sample `index` after an onset: A·e^(−180 t)·sin(ωt) for t < 0.03 s, in
  // double, rounded to a float. Accent 0.8 at 1600 Hz, other beats 0.5 at
  // 1000 Hz. Realtime safe.
  static float burstSample(int64_t index, double sampleRate, bool downbeat) noexcept;
  // Samples one burst spans: ⌊rate × 0.03⌋ + 1.
  static int64_t burstFrames(double sampleRate) noexcept;

  // Every beat from tick 0 whose frame lies before ⌊rate × duration⌋.
  static std::vector<Beat> beats(const TempoMap& map, double sampleRate, double durationSeconds);

  // Writes the click of that duration as stereo 24-bit PCM (from integers, so
  // every value is exact) and returns the beats used. The file type follows
  // the extension (.wav, .aiff, .caf); an existing file is replaced. Throws
  // the file system's and the audio file's errors.
  static std::vector<Beat> render(const TempoMap& map, double sampleRate, double durationSeconds,
                                  const std::filesystem::path& location);
};

}  // namespace tavrin
