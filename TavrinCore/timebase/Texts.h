#pragma once

// Texts of the musical time base that reach the user.
namespace tavrin::texts::timebase {

// Tempo map validation.
inline constexpr const char* kTempoOutOfRange = "Tempo {} at tick {} is out of range ({}...{}).";
inline constexpr const char* kDuplicateTempo = "Two tempo events at tick {}.";
inline constexpr const char* kNegativeTick = "Tempo event at negative tick {}.";
inline constexpr const char* kInvalidMeter = "Meter {}/{} at bar index {} is not valid.";
inline constexpr const char* kDuplicateMeter = "Two meter events at bar index {}.";
inline constexpr const char* kNegativeBar = "Meter event at negative bar index {}.";
inline constexpr const char* kNoTempoAtStart =
    "The tempo list needs an event at the song start (tick 0).";
inline constexpr const char* kNoMeterAtStart = "The meter list needs an event at bar index 0.";
inline constexpr const char* kTickTooLarge =
    "Tempo event at tick {} lies beyond the longest song the tempo map can hold (tick {}).";
inline constexpr const char* kBarIndexTooLarge =
    "Meter event at bar index {} lies beyond the longest song the tempo map can hold (bar index "
    "{}).";
inline constexpr const char* kFirstBarOutOfRange =
    "The first bar number {} is out of range (-{}...{}).";

// Quantization labels.
inline constexpr const char* kQuantizeOff = "Off";
inline constexpr const char* kQuantizeBeat = "Beat";
inline constexpr const char* kQuantizeBar = "Bar";
inline constexpr const char* kQuantizePartEnd = "Part End";
inline constexpr const char* kQuantizeBars = "{} bars";

// Quantization coding.
inline constexpr const char* kQuantizationKeyCount = "Invalid number of keys found, expected one.";

// Sub-beat sizes in the control bar.
inline constexpr const char* kSubQuarter = "1/4";
inline constexpr const char* kSubEighth = "1/8";
inline constexpr const char* kSubSixteenth = "1/16";
inline constexpr const char* kSubThirtySecond = "1/32";
inline constexpr const char* kSubTicks = "{} t";

// Crossfade lengths: the one error of their JSON object, and why typed text
// is refused (the ellipsis is U+2026 with a space on either side).
inline constexpr const char* kCrossfadeShape = "a crossfade names bars, beats or a part";
inline constexpr const char* kCrossfadeBarRange = "Crossfade: 1 \u2026 64 bars";
inline constexpr const char* kCrossfadeBeatRange = "Crossfade: 1 \u2026 256 beats";
inline constexpr const char* kCrossfadeUnit = "Crossfade: bars, beats or a part";
inline constexpr const char* kCrossfadeNoParts =
    "Crossfade: bars or beats (this song has no parts)";
inline constexpr const char* kCrossfadeNoSuchPart = "Crossfade: bars, beats or a part of this song";
inline constexpr const char* kCrossfadeBar = " bar";
inline constexpr const char* kCrossfadeBeat = " beat";
inline constexpr const char* kCrossfadeFrom = "from ";
// Typed words and menu keys of crossfade lengths.
inline constexpr const char* kCrossfadeNone = "none";
inline constexpr const char* kCrossfadeOff = "off";
inline constexpr const char* kCrossfadeMenuBars = "bars";
inline constexpr const char* kCrossfadeMenuBeats = "beats";
inline constexpr const char* kCrossfadeMenuPart = "part:";

}  // namespace tavrin::texts::timebase
