#include "TavrinCore/sync/TimecodeRate.h"

#include "TavrinCore/sync/Texts.h"

namespace tavrin {

namespace T = texts::sync;

const char* rawValue(TimecodeRate rate) {
  switch (rate) {
    case TimecodeRate::fps24:
      return "24";
    case TimecodeRate::fps25:
      return "25";
    case TimecodeRate::fps2997DF:
      return "29.97df";
    case TimecodeRate::fps2997NDF:
      return "29.97ndf";
    case TimecodeRate::fps30:
      return "30";
  }
  return "30";
}

std::optional<TimecodeRate> timecodeRate(std::string_view raw) {
  for (TimecodeRate rate : kAllTimecodeRates)
    if (raw == rawValue(rate)) return rate;
  return std::nullopt;
}

const char* label(TimecodeRate rate) {
  switch (rate) {
    case TimecodeRate::fps24:
      return T::kRate24;
    case TimecodeRate::fps25:
      return T::kRate25;
    case TimecodeRate::fps2997DF:
      return T::kRate2997DF;
    case TimecodeRate::fps2997NDF:
      return T::kRate2997NDF;
    case TimecodeRate::fps30:
      return T::kRate30;
  }
  return T::kRate30;
}

}  // namespace tavrin
