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

}  // namespace tavrin::texts::timebase
