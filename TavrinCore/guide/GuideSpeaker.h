#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrin {

// Raw speech as a synthesiser delivered it: mono samples at its own rate.
struct SpokenAudio {
  std::vector<float> samples;
  double sampleRate = 0.0;
};

// What the guide voice needs of a speech synthesiser. synthesize may block; it
// is called only from the guide voice's serial queue (or on the caller's
// thread when the voice is synchronous, as in tests).
class GuideSpeaker {
 public:
  virtual ~GuideSpeaker() = default;
  // Absent when nothing could be produced.
  virtual std::optional<SpokenAudio> synthesize(
      const std::string& text, const std::optional<std::string>& voiceIdentifier) = 0;
};

}  // namespace tavrin
