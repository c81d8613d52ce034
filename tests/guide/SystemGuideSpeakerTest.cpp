#include "TavrinCore/guide/SystemGuideSpeaker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {

namespace {
using Voice = SystemGuideSpeaker::VoiceInfo;
}  // namespace

TEST(SystemGuideSpeaker, VoiceMenuOrderAndHiddenVoices) {
  const std::vector<Voice> platform = {
      {"fr.amelie", "Amélie", "fr-FR", 3},
      {"x.eloquence.en.Reed", "Reed", "en-US", 3},
      {"x.speech.synthesis.voice.Bells", "Bells", "en-US", 1},
      {"en.samantha", "Samantha", "en-US", 1},
      {"en.alex", "Alex", "en-US", 2},
      {"en.daniel", "Daniel", "en-GB", 1},
  };
  const auto menu = SystemGuideSpeaker::sortedForMenu(platform);
  std::vector<std::string> names;
  for (const auto& v : menu) names.push_back(v.name);
  // English first; then quality (eloquence counts as 0); then name.
  EXPECT_EQ(names, (std::vector<std::string>{"Alex", "Daniel", "Samantha", "Reed", "Amélie"}));
  EXPECT_EQ(menu[3].quality, 0);
  EXPECT_EQ(SystemGuideSpeaker::qualityName(3), "Premium");
  EXPECT_EQ(SystemGuideSpeaker::qualityName(2), "Enhanced");
  EXPECT_EQ(SystemGuideSpeaker::qualityName(1), "");
  EXPECT_EQ(SystemGuideSpeaker::qualityName(0), "");
}

TEST(SystemGuideSpeaker, BestVoiceAndScriptRules) {
  const std::vector<Voice> platform = {
      {"gb.b", "B", "en-GB", 1},    {"us.z", "Zed", "en-US", 1},    {"us.a", "Amy", "en-US", 1},
      {"ru.x", "Yuri", "ru-RU", 1}, {"he.x", "Carmit", "he-IL", 2},
  };
  auto best = [&](const char* language) {
    auto v = SystemGuideSpeaker::bestVoice(platform, language);
    return v ? v->identifier : std::string("-");
  };
  EXPECT_EQ(best("en-US"), "us.a");  // exact language, then name
  EXPECT_EQ(best("en-GB"), "gb.b");
  EXPECT_EQ(best("en-AU"), "us.a");  // same prefix only: the first name
  EXPECT_EQ(best("de-DE"), "-");

  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> id;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"automatic Latin", "Chorus", std::nullopt, "us.a"},
      {"automatic Cyrillic", "Припев", std::nullopt, "ru.x"},
      {"English voice, Cyrillic text", "Припев", "us.z", "ru.x"},
      {"English voice, Latin text", "Chorus", "us.z", "us.z"},
      {"unknown voice, Latin text", "Chorus", "gone", "us.a"},
      {"Hebrew", "פזמון", std::nullopt, "he.x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = SystemGuideSpeaker::voiceFor(platform, c.text, c.id);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->identifier, c.expected);
  }

  EXPECT_EQ(SystemGuideSpeaker::scriptLanguage("Verse 2"), std::nullopt);
  EXPECT_EQ(SystemGuideSpeaker::scriptLanguage("Intro Ωmega"), "el-GR");
  EXPECT_EQ(SystemGuideSpeaker::scriptLanguage("x \xD8\xA7"), "ar-001");
  EXPECT_EQ(SystemGuideSpeaker::scriptLanguage("\xD0"), std::nullopt);  // cut short
  // A malformed lead byte does not swallow the letter after it, and an
  // overlong form spells no letter.
  EXPECT_EQ(SystemGuideSpeaker::scriptLanguage("\xE0\xD0\x94"), "ru-RU");
  EXPECT_EQ(SystemGuideSpeaker::scriptLanguage("\xE0\x8E\xA9"), std::nullopt);
  EXPECT_EQ(SystemGuideSpeaker::scriptLanguage("x\xD0\x94"), "ru-RU");
}

TEST(SystemGuideSpeaker, SpeaksWithEspeak) {
  const auto voices = SystemGuideSpeaker::voices();
  ASSERT_FALSE(voices.empty());
  EXPECT_EQ(voices.front().language.substr(0, 2), "en");
  EXPECT_EQ(SystemGuideSpeaker::bestVoiceIdentifier("en-US"), "gmw/en-US");

  SystemGuideSpeaker speaker;
  const auto spoken = speaker.synthesize("Chorus", std::nullopt);
  ASSERT_TRUE(spoken);
  EXPECT_GT(spoken->sampleRate, 0.0);
  EXPECT_GT(spoken->samples.size(), static_cast<size_t>(spoken->sampleRate * 0.2));
  float peak = 0;
  for (float s : spoken->samples) peak = std::max(peak, std::fabs(s));
  EXPECT_GT(peak, 0.05f);

  // Markup is read as text, never obeyed: the tags are spoken or skipped, but
  // a break tag of an hour does not stall the voice.
  const auto markup = speaker.synthesize("<break time=\"3600s\"/>Verse", std::nullopt);
  ASSERT_TRUE(markup);
  EXPECT_LT(markup->samples.size(), static_cast<size_t>(markup->sampleRate * 10));
}

}  // namespace tavrin
