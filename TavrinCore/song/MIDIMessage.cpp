#include "TavrinCore/song/MIDIMessage.h"

#include <algorithm>

#include <fmt/format.h>

#include "TavrinCore/song/Texts.h"

namespace tavrin {

namespace T = texts::song;

const char* MIDIMessage::rawValue(Kind kind) {
  switch (kind) {
    case Kind::noteOn:
      return "noteOn";
    case Kind::noteOff:
      return "noteOff";
    case Kind::controlChange:
      return "controlChange";
    case Kind::programChange:
      return "programChange";
  }
  return "noteOn";
}

std::optional<MIDIMessage::Kind> MIDIMessage::kindFromRaw(std::string_view raw) {
  for (auto k : {Kind::noteOn, Kind::noteOff, Kind::controlChange, Kind::programChange})
    if (raw == rawValue(k)) return k;
  return std::nullopt;
}

const char* MIDIMessage::kindLabel(Kind kind) {
  switch (kind) {
    case Kind::noteOn:
      return T::kMidiNoteOn;
    case Kind::noteOff:
      return T::kMidiNoteOff;
    case Kind::controlChange:
      return T::kMidiControlChange;
    case Kind::programChange:
      return T::kMidiProgramChange;
  }
  return T::kMidiNoteOn;
}

MIDIMessage::Bytes MIDIMessage::bytes() const {
  uint8_t status = 0x90;
  switch (kind) {
    case Kind::noteOn:
      status = 0x90;
      break;
    case Kind::noteOff:
      status = 0x80;
      break;
    case Kind::controlChange:
      status = 0xB0;
      break;
    case Kind::programChange:
      status = 0xC0;
      break;
  }
  const auto channelByte = static_cast<uint8_t>(std::clamp<int64_t>(channel, 1, 16) - 1);
  const auto d1 = static_cast<uint8_t>(std::clamp<int64_t>(data1, 0, 127));
  if (kind == Kind::programChange) return {{static_cast<uint8_t>(status + channelByte), d1, 0}, 2};
  const auto d2 = static_cast<uint8_t>(std::clamp<int64_t>(data2, 0, 127));
  return {{static_cast<uint8_t>(status + channelByte), d1, d2}, 3};
}

std::string MIDIMessage::label() const {
  switch (kind) {
    case Kind::noteOn:
      return fmt::format(fmt::runtime(T::kMidiLabelNoteOn), data1, data2, channel);
    case Kind::noteOff:
      return fmt::format(fmt::runtime(T::kMidiLabelNoteOff), data1, channel);
    case Kind::controlChange:
      return fmt::format(fmt::runtime(T::kMidiLabelControlChange), data1, data2, channel);
    case Kind::programChange:
      return fmt::format(fmt::runtime(T::kMidiLabelProgram), data1, channel);
  }
  return {};
}

MIDIMessage MIDIMessage::decode(const json::Reader& reader) {
  MIDIMessage m;
  auto kindReader = reader.at("kind");
  const std::string raw = kindReader.asString();
  auto k = kindFromRaw(raw);
  if (!k) kindReader.fail(fmt::format(fmt::runtime(T::kUnknownMidiKind), raw));
  m.kind = *k;
  m.channel = reader.integer("channel");
  m.data1 = reader.integer("data1");
  m.data2 = reader.integer("data2");
  m.port = reader.optString("port");
  return m;
}

json::Value MIDIMessage::encode() const {
  json::Value v = json::Value::object();
  v["kind"] = rawValue(kind);
  v["channel"] = channel;
  v["data1"] = data1;
  v["data2"] = data2;
  if (port) v["port"] = *port;
  return v;
}

}  // namespace tavrin
