#pragma once

// The onset features of an audio signal: how its sound changes over time, in
// the compact form that tempo and beat detection work on (they never see the
// audio itself). Pure functions, run offline on the caller's thread.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TavrinCore/beats/BeatConstants.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"

namespace tavrin::BeatAnalysis {

// Called with 0 … 1 on the working thread; may be empty.
using Progress = std::function<void(double)>;

struct Features {
  // Per spectral frame (86.1328125 a second; frame k centred on sample k × 256):
  // the mean rise of the 40 mel bands in dB, and the same for the low bands.
  std::vector<float> onset;
  std::vector<float> low;
  // Mean square of each block of 32 samples (689.0625 a second).
  std::vector<float> energy;
  double seconds = 0;  // the duration the curves cover
  // Per frame: summed linear mel power of the low bands, the high bands, all.
  std::vector<float> lowPower;
  std::vector<float> highPower;
  std::vector<float> power;

  bool hasPowers() const {
    return !power.empty() && lowPower.size() == power.size() && highPower.size() == power.size();
  }
  static Features empty() { return {}; }

  bool operator==(const Features&) const = default;

  static Features decode(const json::Reader& reader);
  json::Value encode() const;
};

// The analysis's error for the user: "Cannot read drums.wav", or "No audio to
// detect the tempo from".
class ReadError : public Error {
 public:
  using Error::Error;
  std::string description() const { return message(); }
};

// The whole file as one mono signal at 22050 Hz (channels averaged). Throws
// the audio layer's AudioFileError when the file cannot be opened, and
// ReadError when it cannot be brought to the analysis rate.
std::vector<float> readMono(const std::filesystem::path& url, const Progress& progress = {});

// The features of mono samples at 22050 Hz. Never fails.
Features features(const std::vector<float>& samples, const Progress& progress = {});

// readMono then features, without any cache; the reading is the first half of
// the progress.
Features features(const std::filesystem::path& url, const Progress& progress = {});

}  // namespace tavrin::BeatAnalysis
