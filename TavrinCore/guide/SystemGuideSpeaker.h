#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/guide/GuideSpeaker.h"

namespace tavrin {

// The guide speaker on espeak-ng. The synthesiser is process-global: every call
// into it is serialised here, and in the application only the guide voice's
// serial queue speaks. Text is always passed as plain text (never markup or
// phoneme input): song and part names are outside input.
class SystemGuideSpeaker : public GuideSpeaker {
 public:
  struct VoiceInfo {
    std::string identifier;
    std::string name;
    std::string language;  // such as "en-US"
    int quality = 1;
    bool operator==(const VoiceInfo&) const = default;
  };

  SystemGuideSpeaker() = default;

  // The voices offered in the settings: English first, then by quality, then
  // by name.
  static std::vector<VoiceInfo> voices();
  static std::string qualityName(int quality);
  static std::optional<std::string> bestVoiceIdentifier(const std::string& language);
  // Language code of the first Hebrew, Cyrillic, Arabic or Greek letter.
  static std::optional<std::string> scriptLanguage(const std::string& text);

  // The choice rules on a given voice list (the platform's, or a test's).
  static std::vector<VoiceInfo> sortedForMenu(std::vector<VoiceInfo> platform);
  static std::optional<VoiceInfo> bestVoice(const std::vector<VoiceInfo>& platform,
                                            const std::string& language);
  static std::optional<VoiceInfo> voiceFor(const std::vector<VoiceInfo>& platform,
                                           const std::string& text,
                                           const std::optional<std::string>& voiceIdentifier);

  std::optional<SpokenAudio> synthesize(const std::string& text,
                                        const std::optional<std::string>& voiceIdentifier) override;

  // Seconds a synthesis may take before it is given up.
  static constexpr double timeoutSeconds = 10.0;
};

}  // namespace tavrin
