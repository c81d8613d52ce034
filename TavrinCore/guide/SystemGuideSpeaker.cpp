#include "TavrinCore/guide/SystemGuideSpeaker.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <mutex>

#include "TavrinCore/guide/Texts.h"
#include "TavrinCore/platform/Text.h"

namespace tavrin {

namespace {

constexpr const char* kHiddenVoiceMark = "speech.synthesis.voice";
constexpr const char* kEloquenceMark = "eloquence";

bool contains(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}
bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

int effectiveQuality(const SystemGuideSpeaker::VoiceInfo& v) {
  return contains(v.identifier, kEloquenceMark) ? 0 : v.quality;
}

// espeak-ng writes languages as "en-us" or "en-gb-scotland"; the rest of the
// system speaks "en-US": two-letter regions are upper-cased.
std::string normalisedLanguage(const char* espeakLanguage) {
  std::string out;
  std::string part;
  bool firstPart = true;
  auto flush = [&] {
    if (!firstPart && part.size() == 2)
      for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!firstPart) out += '-';
    out += part;
    part.clear();
    firstPart = false;
  };
  for (const char* p = espeakLanguage; *p; ++p) {
    if (*p == '-') {
      flush();
    } else {
      part += *p;
    }
  }
  flush();
  return out;
}

// Everything that touches espeak-ng runs under this lock: the library keeps
// its voice, parameters and output callback process-wide.
std::mutex gEspeakLock;
bool gEspeakReady = false;
bool gEspeakFailed = false;

struct Collector {
  std::vector<float> samples;
  std::chrono::steady_clock::time_point deadline;
  bool timedOut = false;
};
Collector* gCollector = nullptr;  // under gEspeakLock

int synthCallback(short* wav, int count, espeak_EVENT*) {
  Collector* c = gCollector;
  if (c == nullptr) return 1;
  if (std::chrono::steady_clock::now() > c->deadline) {
    c->timedOut = true;
    return 1;  // stops the synthesis
  }
  if (wav != nullptr && count > 0) {
    for (int i = 0; i < count; ++i) c->samples.push_back(static_cast<float>(wav[i]) / 32768.0f);
  }
  return 0;
}

bool ensureEspeak() {
  if (gEspeakReady) return true;
  if (gEspeakFailed) return false;
  espeak_ng_InitializePath(nullptr);
  espeak_ng_ERROR_CONTEXT context = nullptr;
  if (espeak_ng_Initialize(&context) != ENS_OK ||
      espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK) {
    if (context) espeak_ng_ClearErrorContext(&context);
    gEspeakFailed = true;
    return false;
  }
  espeak_SetSynthCallback(synthCallback);
  gEspeakReady = true;
  return true;
}

std::vector<SystemGuideSpeaker::VoiceInfo> platformVoices() {
  std::vector<SystemGuideSpeaker::VoiceInfo> result;
  if (!ensureEspeak()) return result;
  const espeak_VOICE** list = espeak_ListVoices(nullptr);
  for (int i = 0; list && list[i]; ++i) {
    const espeak_VOICE* v = list[i];
    if (v->identifier == nullptr || v->languages == nullptr) continue;
    // Voices of the mbrola add-on need a program this system does not ship.
    if (startsWith(v->identifier, "mb/")) continue;
    // languages: a priority byte, then the language text.
    const std::string language = normalisedLanguage(v->languages + 1);
    // espeak-ng has one quality grade for every voice.
    result.push_back({v->identifier, v->name ? v->name : v->identifier, language, 1});
  }
  return result;
}

}  // namespace

std::vector<SystemGuideSpeaker::VoiceInfo> SystemGuideSpeaker::sortedForMenu(
    std::vector<VoiceInfo> platform) {
  std::vector<VoiceInfo> kept;
  for (auto& v : platform)
    if (!contains(v.identifier, kHiddenVoiceMark)) kept.push_back(std::move(v));
  std::stable_sort(kept.begin(), kept.end(), [](const VoiceInfo& a, const VoiceInfo& b) {
    const bool aEnglish = startsWith(a.language, "en");
    const bool bEnglish = startsWith(b.language, "en");
    if (aEnglish != bEnglish) return aEnglish;
    const int qa = effectiveQuality(a);
    const int qb = effectiveQuality(b);
    if (qa != qb) return qa > qb;
    return a.name < b.name;
  });
  for (auto& v : kept) v.quality = effectiveQuality(v);
  return kept;
}

std::optional<SystemGuideSpeaker::VoiceInfo> SystemGuideSpeaker::bestVoice(
    const std::vector<VoiceInfo>& platform, const std::string& language) {
  const std::string prefix = language.substr(0, 2);
  const VoiceInfo* best = nullptr;
  for (const auto& v : platform) {
    if (!startsWith(v.language, prefix) || contains(v.identifier, kHiddenVoiceMark)) continue;
    if (best == nullptr) {
      best = &v;
      continue;
    }
    const int q = effectiveQuality(v);
    const int qb = effectiveQuality(*best);
    if (q != qb) {
      if (q > qb) best = &v;
      continue;
    }
    const bool exact = v.language == language;
    const bool exactBest = best->language == language;
    if (exact != exactBest) {
      if (exact) best = &v;
      continue;
    }
    if (v.name < best->name) best = &v;
  }
  if (best) return *best;
  // The platform's default voice for the full code: espeak-ng has none beyond
  // the voices listed.
  return std::nullopt;
}

std::optional<SystemGuideSpeaker::VoiceInfo> SystemGuideSpeaker::voiceFor(
    const std::vector<VoiceInfo>& platform, const std::string& text,
    const std::optional<std::string>& voiceIdentifier) {
  const auto script = scriptLanguage(text);
  if (!voiceIdentifier)
    return bestVoice(platform, script ? *script : texts::guide::kDefaultLanguage);
  std::optional<VoiceInfo> chosen;
  for (const auto& v : platform) {
    if (v.identifier == *voiceIdentifier) {
      chosen = v;
      break;
    }
  }
  if (!script) return chosen ? chosen : bestVoice(platform, texts::guide::kDefaultLanguage);
  if (chosen && startsWith(chosen->language, script->substr(0, 2))) return chosen;
  return bestVoice(platform, *script);
}

std::vector<SystemGuideSpeaker::VoiceInfo> SystemGuideSpeaker::voices() {
  std::lock_guard guard(gEspeakLock);
  return sortedForMenu(platformVoices());
}

std::string SystemGuideSpeaker::qualityName(int quality) {
  if (quality == 3) return texts::guide::kQualityPremium;
  if (quality == 2) return texts::guide::kQualityEnhanced;
  return "";
}

std::optional<std::string> SystemGuideSpeaker::bestVoiceIdentifier(const std::string& language) {
  std::lock_guard guard(gEspeakLock);
  auto v = bestVoice(platformVoices(), language);
  if (!v) return std::nullopt;
  return v->identifier;
}

std::optional<std::string> SystemGuideSpeaker::scriptLanguage(const std::string& text) {
  // Malformed bytes read as U+FFFD, which names no script.
  for (const text::CodePoint cp : text::codePoints(text)) {
    const char32_t c = cp.value;
    if (c >= 0x0590 && c <= 0x05FF) return "he-IL";
    if (c >= 0x0400 && c <= 0x04FF) return "ru-RU";
    if (c >= 0x0600 && c <= 0x06FF) return "ar-001";
    if (c >= 0x0370 && c <= 0x03FF) return "el-GR";
  }
  return std::nullopt;
}

std::optional<SpokenAudio> SystemGuideSpeaker::synthesize(
    const std::string& text, const std::optional<std::string>& voiceIdentifier) {
  std::lock_guard guard(gEspeakLock);
  if (!ensureEspeak()) return std::nullopt;
  const auto voice = voiceFor(platformVoices(), text, voiceIdentifier);
  if (!voice || espeak_SetVoiceByName(voice->identifier.c_str()) != EE_OK) {
    // The default voice speaks.
    espeak_SetVoiceByName("en");
  }
  const int defaultRate = espeak_GetParameter(espeakRATE, 0);
  espeak_SetParameter(espeakRATE, static_cast<int>(std::lround(defaultRate * 1.05)), 0);

  Collector collector;
  collector.deadline = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<int>(timeoutSeconds * 1000));
  gCollector = &collector;
  // Plain UTF-8 text only: no SSML, no phoneme input. Song text comes from
  // files, so malformed bytes are replaced before the synthesizer sees them.
  const std::string spoken = text::valid(text);
  const espeak_ERROR status = espeak_Synth(spoken.c_str(), spoken.size() + 1, 0, POS_CHARACTER, 0,
                                           espeakCHARS_UTF8, nullptr, nullptr);
  gCollector = nullptr;
  const int rate = espeak_ng_GetSampleRate();
  if (status != EE_OK || collector.timedOut || rate <= 0 || collector.samples.empty()) {
    return std::nullopt;
  }
  return SpokenAudio{std::move(collector.samples), static_cast<double>(rate)};
}

}  // namespace tavrin
