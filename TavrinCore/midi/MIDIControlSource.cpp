#include "TavrinCore/midi/MIDIControlSource.h"

#include "TavrinCore/midi/Texts.h"

namespace tavrin {

std::optional<std::string> MIDIControlSource::why() const {
  namespace t = texts::midi;
  if (!reason) return std::nullopt;
  switch (*reason) {
    case Reason::appsOwn:
      return std::string(t::kWhyAppsOwn);
    case Reason::off:
      return std::string(t::kWhyOff);
    case Reason::sharesOutput:
      return t::kWhySharesStart + sharesOutput.value_or(t::kWhySharesDefault);
  }
  return std::nullopt;
}

}  // namespace tavrin
