#include "TavrinCore/midi/MIDITrigger.h"

#include <array>
#include <cstdlib>
#include <limits>

#include "TavrinCore/midi/Texts.h"

namespace tavrin {

namespace {

using Kind = MIDITrigger::Message::Kind;
using EventKind = MIDIControlEvent::Kind;

bool channelAccepts(const MIDITrigger& t, const MIDIControlEvent& e) {
  return !t.channel || *t.channel == e.channel;
}

bool isRisingEdge(int value, std::optional<int> previous) {
  return value >= 64 && (!previous || *previous < 64);
}

std::optional<MIDISourceName> learnedSource(const MIDIControlEvent& e) {
  if (e.sourceID != 0) return e.source();
  if (!e.sourceName.empty()) return MIDISourceName{0, e.sourceName};
  return std::nullopt;
}

const char* fireName(MIDITrigger::Fire f) {
  switch (f) {
    case MIDITrigger::Fire::press:
      return "press";
    case MIDITrigger::Fire::eachChange:
      return "eachChange";
    case MIDITrigger::Fire::value:
      return "value";
  }
  return "press";
}

void combine(size_t& h, size_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

}  // namespace

// Out of line: inlined into callers, GCC 12 warns about the empty optional
// source it copies.
MIDITrigger::MIDITrigger(Message message, std::optional<int64_t> channel,
                         std::optional<MIDISourceName> source, Fire fire)
    : message(message), channel(channel), source(std::move(source)), fire(fire) {}

bool MIDITrigger::matches(int32_t sourceID, const std::string& sourceName) const {
  if (!source) return true;
  if (source->id != 0 && source->id == sourceID) return true;
  if (source->name.empty()) return false;
  return source->name == sourceName;
}

bool MIDITrigger::answers(const MIDIControlEvent& e) const {
  if (!channelAccepts(*this, e) || !matches(e.sourceID, e.sourceName)) return false;
  switch (message.kind) {
    case Kind::note:
      return (e.kind == EventKind::noteOn || e.kind == EventKind::noteOff) &&
             message.number == e.number;
    case Kind::controlChange:
      return e.kind == EventKind::controlChange && message.number == e.number;
    case Kind::programChange:
      return e.kind == EventKind::programChange && (!message.number || *message.number == e.number);
  }
  return false;
}

bool MIDITrigger::fires(const MIDIControlEvent& e, std::optional<int> previous) const {
  if (!channelAccepts(*this, e) || !matches(e.sourceID, e.sourceName)) return false;
  switch (message.kind) {
    case Kind::note:
      return e.kind == EventKind::noteOn && message.number == e.number && e.value > 0;
    case Kind::programChange:
      return e.kind == EventKind::programChange && (!message.number || *message.number == e.number);
    case Kind::controlChange:
      if (e.kind != EventKind::controlChange || message.number != e.number) return false;
      switch (fire) {
        case Fire::press:
          return isRisingEdge(e.value, previous);
        case Fire::eachChange:
          return !previous || *previous != e.value;
        case Fire::value:
          return true;
      }
  }
  return false;
}

std::optional<MIDITrigger> MIDITrigger::learned(const MIDIControlEvent& e,
                                                std::optional<int> previous, bool anyProgram) {
  MIDITrigger t;
  t.channel = e.channel;
  t.source = learnedSource(e);
  t.fire = Fire::press;
  switch (e.kind) {
    case EventKind::noteOn:
      if (e.value < 1) return std::nullopt;
      t.message = Message::note(e.number);
      return t;
    case EventKind::noteOff:
      return std::nullopt;
    case EventKind::controlChange:
      if (!isRisingEdge(e.value, previous)) return std::nullopt;
      t.message = Message::controlChange(e.number);
      return t;
    case EventKind::programChange:
      t.message =
          Message::programChange(anyProgram ? std::nullopt : std::optional<int64_t>(e.number));
      return t;
  }
  return std::nullopt;
}

std::optional<MIDITrigger> MIDITrigger::learnedFader(const MIDIControlEvent& e) {
  if (e.kind != EventKind::controlChange) return std::nullopt;
  return MIDITrigger{Message::controlChange(e.number), e.channel, learnedSource(e), Fire::value};
}

bool MIDITrigger::isLearnableMove(int value, int firstValue, std::optional<int> lastHeard) {
  if (lastHeard && *lastHeard == value) return false;
  return std::abs(value - firstValue) >= learnStep;
}

bool MIDITrigger::overlaps(const MIDITrigger& o) const {
  if (message.kind != o.message.kind) return false;
  if (message.kind == Kind::programChange) {
    if (message.number && o.message.number && *message.number != *o.message.number) return false;
  } else if (message.number != o.message.number) {
    return false;
  }
  if (channel && o.channel && *channel != *o.channel) return false;
  if (!source || !o.source) return true;
  return source->id == o.source->id || source->name == o.source->name;
}

std::string MIDITrigger::noteName(int64_t note) {
  static constexpr std::array<const char*, 12> names{"C",  "C#", "D",  "D#", "E",  "F",
                                                     "F#", "G",  "G#", "A",  "A#", "B"};
  int64_t index = note % 12;
  if (index < 0) index += 12;
  return std::string(names[static_cast<size_t>(index)]) + std::to_string(note / 12 - 2);
}

std::string MIDITrigger::display() const {
  namespace t = texts::midi;
  std::string out;
  switch (message.kind) {
    case Kind::note:
      out = t::kNotePrefix + noteName(message.number.value_or(0));
      break;
    case Kind::controlChange:
      out = t::kCCPrefix + std::to_string(message.number.value_or(0));
      break;
    case Kind::programChange:
      if (!message.number) {
        out = t::kPCAny;
      } else {
        // Programs are shown counting from 1; a stored number at the top of
        // the range is shown as it is rather than wrapped.
        int64_t p = *message.number;
        out = t::kPCPrefix + (p == std::numeric_limits<int64_t>::max() ? std::to_string(p)
                                                                       : std::to_string(p + 1));
      }
      break;
  }
  if (channel) out += std::string(t::kSeparator) + t::kChannelPrefix + std::to_string(*channel);
  if (source) {
    out += t::kSeparator;
    out += source->name.empty() ? t::kPortPrefix + std::to_string(source->id) : source->name;
  }
  if (message.kind == Kind::controlChange && fire == Fire::eachChange) {
    out += t::kSeparator;
    out += t::kLatching;
  }
  return out;
}

MIDITrigger MIDITrigger::decode(const json::Reader& reader) {
  reader.expectObject();
  MIDITrigger t;
  if (auto note = reader.optInteger("note")) {
    t.message = Message::note(*note);
  } else if (auto cc = reader.optInteger("cc")) {
    t.message = Message::controlChange(*cc);
  } else if (auto pc = reader.find("pc")) {
    // Anything but an integer ("any", another text) means any program.
    const auto& raw = pc->raw();
    std::optional<int64_t> number;
    if (raw.is_number_integer()) number = pc->asInt();
    t.message = Message::programChange(number);
  } else {
    reader.fail(texts::midi::kTriggerNeedsMessage);
  }
  t.channel = reader.optInteger("channel");
  if (auto s = reader.find("source")) t.source = MIDISourceName::decode(*s);
  if (auto f = reader.find("fire"); f && f->raw().is_string()) {
    const auto& text = f->raw().get_ref<const std::string&>();
    if (text == "eachChange") t.fire = Fire::eachChange;
    if (text == "value") t.fire = Fire::value;
  }
  return t;
}

json::Value MIDITrigger::encode() const {
  json::Value out = json::Value::object();
  switch (message.kind) {
    case Kind::note:
      out["note"] = message.number.value_or(0);
      break;
    case Kind::controlChange:
      out["cc"] = message.number.value_or(0);
      break;
    case Kind::programChange:
      if (message.number)
        out["pc"] = *message.number;
      else
        out["pc"] = "any";
      break;
  }
  if (channel) out["channel"] = *channel;
  if (source) out["source"] = source->encode();
  if (fire != Fire::press) out["fire"] = fireName(fire);
  return out;
}

size_t hashValue(const MIDITrigger& t) {
  size_t h = std::hash<int>{}(static_cast<int>(t.message.kind));
  combine(h, t.message.number ? std::hash<int64_t>{}(*t.message.number) : 0x51);
  combine(h, t.channel ? std::hash<int64_t>{}(*t.channel) : 0x52);
  if (t.source) {
    combine(h, std::hash<int32_t>{}(t.source->id));
    combine(h, std::hash<std::string>{}(t.source->name));
  }
  combine(h, std::hash<int>{}(static_cast<int>(t.fire)));
  return h;
}

}  // namespace tavrin
