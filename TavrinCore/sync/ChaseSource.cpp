#include "TavrinCore/sync/ChaseSource.h"

#include "TavrinCore/sync/Texts.h"

namespace tavrin {

const char* rawValue(ChaseSource source) {
  switch (source) {
    case ChaseSource::off:
      return "off";
    case ChaseSource::ltc:
      return "ltc";
    case ChaseSource::mtc:
      return "mtc";
  }
  return "off";
}

std::optional<ChaseSource> chaseSource(std::string_view raw) {
  for (auto source : kAllChaseSources) {
    if (raw == rawValue(source)) return source;
  }
  return std::nullopt;
}

const char* label(ChaseSource source) {
  switch (source) {
    case ChaseSource::off:
      return texts::sync::kChaseOff;
    case ChaseSource::ltc:
      return texts::sync::kChaseLTC;
    case ChaseSource::mtc:
      return texts::sync::kChaseMTC;
  }
  return texts::sync::kChaseOff;
}

}  // namespace tavrin
