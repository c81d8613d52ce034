#include "TavrinCore/midi/MIDISourceTraffic.h"

#include <fmt/format.h>

#include "TavrinCore/midi/Texts.h"

namespace tavrin {

std::string MIDISourceTraffic::messageName(uint16_t key) {
  namespace t = texts::midi;
  const int status = key >> 8;
  const std::string channel = std::to_string(((key >> 8) & 0xF) + 1);
  const std::string number = std::to_string(key & 0x7F);
  switch (status >> 4) {
    case 0x8:
      return t::kNoteOffPrefix + number + t::kChannelSuffix + channel;
    case 0x9:
      return t::kNotePrefix + number + t::kChannelSuffix + channel;
    case 0xA:
      return t::kPressurePrefix + number + t::kChannelSuffix + channel;
    case 0xB:
      return t::kCCPrefix + number + t::kChannelSuffix + channel;
    case 0xC:
      return t::kPCPrefix + std::to_string((key & 0x7F) + 1) + t::kChannelSuffix + channel;
    case 0xD:
      return t::kPressureChannel + channel;
    case 0xE:
      return t::kPitchBendChannel + channel;
    default:
      break;
  }
  switch (status) {
    case 0xF1:
      return t::kMTC;
    case 0xF2:
      return t::kSongPosition;
    case 0xF8:
      return t::kClock;
    case 0xFA:
      return t::kStart;
    case 0xFB:
      return t::kContinue;
    case 0xFC:
      return t::kStop;
    case 0xFE:
      return t::kActiveSensing;
    default:
      return fmt::format(fmt::runtime(t::kSystemStatus), status);
  }
}

MIDISourceTraffic MIDISourceTraffic::summary(int32_t sourceID, int64_t total,
                                             const std::map<uint16_t, int64_t>& byKey) {
  MIDISourceTraffic out{sourceID, total, std::nullopt, 0};
  std::optional<uint16_t> best;
  for (const auto& [key, count] : byKey) {  // ascending keys: the lower wins ties
    if (!best || count > out.busiestCount) {
      best = key;
      out.busiestCount = count;
    }
  }
  if (best) out.busiest = messageName(*best);
  return out;
}

}  // namespace tavrin
