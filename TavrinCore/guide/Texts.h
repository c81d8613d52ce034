#pragma once

// Texts of the spoken guide that reach the user or the settings file.
namespace tavrin::texts::guide {

// "guideLead" setting values and their menu titles.
inline constexpr const char* kLeadBarRaw = "bar";
inline constexpr const char* kLeadTwoBarsRaw = "2bars";
inline constexpr const char* kLeadHalfBarRaw = "half";
inline constexpr const char* kLeadBarTitle = "One bar ahead";
inline constexpr const char* kLeadTwoBarsTitle = "Two bars ahead";
inline constexpr const char* kLeadHalfBarTitle = "Half a bar ahead";

// Voice quality names in the voice menu.
inline constexpr const char* kQualityPremium = "Premium";
inline constexpr const char* kQualityEnhanced = "Enhanced";

// The serial queue that alone calls the speech synthesiser.
inline constexpr const char* kVoiceQueueLabel = "tavrin.guide.voice";

// The language whose best voice speaks when nothing else is chosen.
inline constexpr const char* kDefaultLanguage = "en-US";

}  // namespace tavrin::texts::guide
