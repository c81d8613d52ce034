#include "TavrinCore/midi/MIDIFile.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

#include "TavrinCore/midi/Texts.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/platform/TextEncoding.h"

namespace tavrin {

namespace T = texts::midi;

namespace {

const char* describe(MIDIFile::ParseError::Case c) {
  switch (c) {
    case MIDIFile::ParseError::Case::notAMIDIFile:
      return T::kNotAMIDIFile;
    case MIDIFile::ParseError::Case::smpteTiming:
      return T::kSMPTETiming;
    case MIDIFile::ParseError::Case::noTracks:
      return T::kNoTracks;
  }
  return T::kNotAMIDIFile;
}

using Bytes = std::span<const uint8_t>;

uint32_t be32(Bytes d, size_t at) {
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) |
         uint32_t{d[at + 3]};
}
uint32_t le32(Bytes d, size_t at) {
  return uint32_t{d[at]} | (uint32_t{d[at + 1]} << 8) | (uint32_t{d[at + 2]} << 16) |
         (uint32_t{d[at + 3]} << 24);
}
uint16_t be16(Bytes d, size_t at) {
  return static_cast<uint16_t>((d[at] << 8) | d[at + 1]);
}
bool isType(Bytes d, size_t at, const char* type) {
  return std::equal(type, type + 4, d.begin() + static_cast<ptrdiff_t>(at),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}
bool isAsciiType(Bytes d, size_t at) {
  for (size_t i = 0; i < 4; ++i)
    if (d[at + i] >= 0x80) return false;
  return true;
}

// The Standard MIDI File inside a RIFF wrapper ("RMID"), or the data as given.
Bytes unwrapRIFF(Bytes d) {
  if (d.size() < 4 || !isType(d, 0, "RIFF") || d.size() < 20) return d;
  size_t at = 12;
  while (d.size() - at >= 8) {
    uint32_t size = le32(d, at + 4);
    size_t start = at + 8;
    if (isType(d, at, "data")) return d.subspan(start, std::min<size_t>(size, d.size() - start));
    size_t skip = size_t{size} + (size & 1);
    if (skip > d.size() - start) return d;
    at = start + skip;
  }
  return d;
}

std::string trackText(int64_t index) {
  return T::kTrack + std::to_string(index + 1);
}

// A variable-length quantity of at most four bytes; none when cut off or when
// the fourth byte asks for a fifth.
std::optional<uint32_t> readVLQ(Bytes d, size_t& at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= d.size()) return std::nullopt;
    uint8_t b = d[at++];
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return value;
  }
  return std::nullopt;
}

std::string decodeText(Bytes data) {
  size_t n = data.size();
  while (n > 0 && data[n - 1] == 0) --n;
  std::string_view raw(reinterpret_cast<const char*>(data.data()), n);
  if (text::isValid(raw)) return std::string(raw);
  if (auto t = text::fromWindows1252(raw)) return *t;
  if (auto t = text::fromLatin1(raw)) return *t;
  return {};
}

std::optional<MIDIFile::Kind> decodeMeta(uint8_t type, Bytes data) {
  switch (type) {
    case 0x01:
      return MIDIFile::Text{decodeText(data)};
    case 0x03:
      return MIDIFile::TrackName{std::string(text::trimmed(decodeText(data)))};
    case 0x05:
      return MIDIFile::Lyric{decodeText(data)};
    case 0x06:
      return MIDIFile::Marker{std::string(text::trimmed(decodeText(data)))};
    case 0x07:
      return MIDIFile::Cue{std::string(text::trimmed(decodeText(data)))};
    case 0x51: {
      if (data.size() < 3) return std::nullopt;
      int64_t micros = (int64_t{data[0]} << 16) | (int64_t{data[1]} << 8) | int64_t{data[2]};
      if (micros == 0) return std::nullopt;
      return MIDIFile::Tempo{micros};
    }
    case 0x58: {
      if (data.size() < 2 || data[1] >= 7) return std::nullopt;
      return MIDIFile::TimeSignature{data[0], int64_t{1} << data[1]};
    }
    default:
      return std::nullopt;
  }
}

struct Sequenced {
  MIDIFile::Event event;
  uint64_t sequence;
};

// Reads one track's data; returns its warning, if any.
std::optional<std::string> readTrack(Bytes d, int64_t track, std::vector<Sequenced>& out,
                                     uint64_t& sequence) {
  const std::string name = trackText(track);
  int64_t tick = 0;
  std::optional<uint8_t> running;
  size_t at = 0;
  if (d.empty()) return name + T::kNoEndOfTrack;
  while (at < d.size()) {
    auto delta = readVLQ(d, at);
    if (!delta) return name + T::kInsideDelta;
    // Saturates instead of overflowing; the tempo map refuses such a tick.
    tick = tick > std::numeric_limits<int64_t>::max() - *delta ? std::numeric_limits<int64_t>::max()
                                                               : tick + *delta;
    if (at >= d.size()) return name + T::kAfterDelta;
    uint8_t status = d[at];
    if (status & 0x80) {
      ++at;
    } else if (running) {
      status = *running;
    } else {
      return name + T::kNoRunningStatus;
    }
    if (status >= 0x80 && status <= 0xEF) {
      size_t need = (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
      if (d.size() - at < need) return name + T::kInsideChannelMessage;
      at += need;
      running = status;
    } else if (status == 0xF0 || status == 0xF7) {
      running.reset();
      auto length = readVLQ(d, at);
      if (!length || *length > d.size() - at) return name + T::kInsideSysEx;
      at += *length;
    } else if (status == 0xFF) {
      running.reset();
      if (at >= d.size()) return name + T::kInsideMeta;
      uint8_t type = d[at++];
      auto length = readVLQ(d, at);
      if (!length || *length > d.size() - at) return name + T::kInsideMeta;
      Bytes data = d.subspan(at, *length);
      at += *length;
      if (type == 0x2F) return std::nullopt;
      if (auto kind = decodeMeta(type, data))
        out.push_back({MIDIFile::Event{tick, track, std::move(*kind)}, sequence++});
    } else {
      static constexpr char hex[] = "0123456789ABCDEF";
      std::string xx{hex[status >> 4], hex[status & 0x0F]};
      return name + T::kSystemMessageStart + xx + T::kSystemMessageEnd;
    }
  }
  return name + T::kNoEndOfTrack;
}

void combine(size_t& h, size_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

}  // namespace

MIDIFile::ParseError::ParseError(Case c) : Error(describe(c)), which(c) {}

std::map<int64_t, std::string> MIDIFile::trackNames() const {
  std::map<int64_t, std::string> names;
  for (const auto& e : events)
    if (const auto* n = std::get_if<TrackName>(&e.kind)) names.emplace(e.track, n->text);
  return names;
}

MIDIFile MIDIFile::parse(std::span<const uint8_t> input) {
  using C = ParseError::Case;
  Bytes d = unwrapRIFF(input);
  if (d.size() < 8 || !isType(d, 0, "MThd")) throw ParseError(C::notAMIDIFile);
  uint32_t headerLength = be32(d, 4);
  if (headerLength < 6 || d.size() - 8 < 6) throw ParseError(C::notAMIDIFile);
  MIDIFile file;
  file.format = be16(d, 8);
  const int64_t announced = be16(d, 10);
  const uint16_t division = be16(d, 12);
  if (division & 0x8000) throw ParseError(C::smpteTiming);
  if (division == 0) throw ParseError(C::notAMIDIFile);
  file.ticksPerQuarter = division;
  if (file.format == 2) file.warnings.push_back(T::kFormat2);

  size_t at = std::min<size_t>(size_t{8} + headerLength, d.size());
  if (at >= d.size()) throw ParseError(C::noTracks);

  std::vector<Sequenced> kept;
  uint64_t sequence = 0;
  while (at < d.size()) {
    if (d.size() - at < 8 || !isAsciiType(d, at)) {
      file.warnings.push_back(T::kEndsInChunkHeader);
      break;
    }
    size_t length = be32(d, at + 4);
    size_t start = at + 8;
    if (length > d.size() - start) {
      file.warnings.push_back(T::kCutShortStart + std::to_string(file.trackCount + 1) +
                              T::kCutShortEnd);
      length = d.size() - start;
    }
    if (isType(d, at, "MTrk")) {
      if (auto warning = readTrack(d.subspan(start, length), file.trackCount, kept, sequence))
        file.warnings.push_back(std::move(*warning));
      ++file.trackCount;
    }
    at = start + length;
  }

  if (file.trackCount == 0) throw ParseError(C::noTracks);
  if (file.trackCount != announced) {
    file.warnings.push_back(T::kAnnouncesStart + std::to_string(announced) + T::kAnnouncesTrack +
                            (announced == 1 ? "" : "s") + T::kAnnouncesHolds +
                            std::to_string(file.trackCount) + ".");
  }
  std::sort(kept.begin(), kept.end(), [](const Sequenced& a, const Sequenced& b) {
    return a.event.tick != b.event.tick ? a.event.tick < b.event.tick : a.sequence < b.sequence;
  });
  file.events.reserve(kept.size());
  for (auto& k : kept) file.events.push_back(std::move(k.event));
  return file;
}

size_t hashValue(const MIDIFile::Kind& kind) {
  size_t h = kind.index();
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, MIDIFile::Tempo>) {
          combine(h, std::hash<int64_t>{}(k.microsPerQuarter));
        } else if constexpr (std::is_same_v<K, MIDIFile::TimeSignature>) {
          combine(h, std::hash<int64_t>{}(k.numerator));
          combine(h, std::hash<int64_t>{}(k.denominator));
        } else {
          combine(h, std::hash<std::string>{}(k.text));
        }
      },
      kind);
  return h;
}

size_t hashValue(const MIDIFile::Event& event) {
  size_t h = std::hash<int64_t>{}(event.tick);
  combine(h, std::hash<int64_t>{}(event.track));
  combine(h, hashValue(event.kind));
  return h;
}

}  // namespace tavrin
