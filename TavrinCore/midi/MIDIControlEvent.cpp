#include "TavrinCore/midi/MIDIControlEvent.h"

#include <limits>

#include "TavrinCore/midi/MIDITrigger.h"
#include "TavrinCore/midi/Texts.h"

namespace tavrin {

MIDISourceName MIDISourceName::decode(const json::Reader& reader) {
  reader.expectObject();
  json::Reader idReader = reader.at("id");
  int64_t id = idReader.asInt();
  if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max())
    idReader.fail("a source identifier is a 32-bit integer");
  return {static_cast<int32_t>(id), reader.string("name")};
}

json::Value MIDISourceName::encode() const {
  json::Value out = json::Value::object();
  out["id"] = id;
  out["name"] = name;
  return out;
}

std::optional<MIDIControlEvent> MIDIControlEvent::parse(uint32_t word, int32_t sourceID,
                                                        const std::string& sourceName,
                                                        int64_t hostNs) {
  if ((word >> 28) != 2) return std::nullopt;
  const int channel = static_cast<int>((word >> 16) & 0xF) + 1;
  const int number = static_cast<int>((word >> 8) & 0x7F);
  const int value = static_cast<int>(word & 0x7F);
  Kind kind = Kind::noteOn;
  int kept = value;
  switch ((word >> 20) & 0xF) {
    case 0x8:
      kind = Kind::noteOff;
      break;
    case 0x9:
      kind = value > 0 ? Kind::noteOn : Kind::noteOff;
      break;
    case 0xB:
      kind = Kind::controlChange;
      break;
    case 0xC:
      kind = Kind::programChange;
      kept = 0;
      break;
    default:
      return std::nullopt;
  }
  return MIDIControlEvent{kind, channel, number, kept, sourceID, sourceName, hostNs};
}

std::string MIDIControlEvent::display() const {
  namespace t = texts::midi;
  std::string out;
  switch (kind) {
    case Kind::noteOn:
      out = t::kNotePrefix + MIDITrigger::noteName(number) + " (" + std::to_string(number) + ") " +
            std::to_string(value);
      break;
    case Kind::noteOff:
      out = t::kNoteOffPrefix + MIDITrigger::noteName(number) + " (" + std::to_string(number) + ")";
      break;
    case Kind::controlChange:
      out = t::kCCPrefix + std::to_string(number) + " " + std::to_string(value);
      break;
    case Kind::programChange:
      out = t::kPCPrefix + std::to_string(number + 1);
      break;
  }
  out += t::kSeparator;
  out += t::kChannelPrefix + std::to_string(channel);
  if (!sourceName.empty()) {
    out += t::kSeparator + sourceName;
  } else if (sourceID != 0) {
    out += t::kSeparator;
    out += t::kPortPrefix + std::to_string(sourceID);
  }
  return out;
}

}  // namespace tavrin
