#include "TavrinCore/osc/OSCPacket.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "TavrinCore/osc/Texts.h"

namespace tavrin {

namespace T = texts::osc;

OSCDecodeError::OSCDecodeError(std::string reason)
    : Error(T::kPrefix + reason), reason_(std::move(reason)) {}

namespace {

void put32(std::string& out, uint32_t v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(b, 4);
}

void put64(std::string& out, uint64_t v) {
  put32(out, uint32_t(v >> 32));
  put32(out, uint32_t(v));
}

void putString(std::string& out, std::string_view s) {
  out.append(s);
  out.append(4 - s.size() % 4, '\0');
}

// UTF-8 with every invalid sequence replaced by U+FFFD. Strings from the
// network end up in logs and lists, so they are made well-formed here once.
std::string sanitiseUtf8(std::string_view in) {
  // Nearly every string on the wire is ASCII: copied whole.
  if (std::all_of(in.begin(), in.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(in);
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  while (i < n) {
    const unsigned char c = p[i];
    size_t len = 0;
    if (c < 0x80) {
      out.push_back(char(c));
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
    }
    size_t k = 1;
    if (len) {
      for (; k < len && i + k < n; ++k) {
        const unsigned char d = p[i + k];
        if ((d & 0xC0) != 0x80) break;
        // Overlong, surrogate and out-of-range forms are refused at the
        // second byte, as the standard's "maximal subpart" rule does.
        if (k == 1) {
          if (c == 0xE0 && d < 0xA0) break;
          if (c == 0xED && d > 0x9F) break;
          if (c == 0xF0 && d < 0x90) break;
          if (c == 0xF4 && d > 0x8F) break;
        }
      }
    }
    if (len && k == len) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += len ? k : 1;
    }
  }
  return out;
}

class Reader {
 public:
  Reader(const char* begin, const char* end) : pos_(begin), end_(end) {}

  size_t left() const { return size_t(end_ - pos_); }
  bool atEnd() const { return pos_ >= end_; }
  char peek() const { return *pos_; }

  // The raw bytes of an OSC-string (type tags and headers are looked at in
  // place; only what is kept is copied).
  std::string_view view() {
    const void* zero = std::memchr(pos_, 0, left());
    if (!zero) throw OSCDecodeError(T::kUnterminatedString);
    const size_t n = size_t(static_cast<const char*>(zero) - pos_);
    const size_t advance = n + (4 - n % 4);
    if (advance > left()) throw OSCDecodeError(T::kStringPadding);
    const std::string_view text(pos_, n);
    pos_ += advance;
    return text;
  }
  std::string string() { return sanitiseUtf8(view()); }

  uint32_t word32() {
    if (left() < 4) throw OSCDecodeError(T::kArgumentPastEnd);
    const auto* b = reinterpret_cast<const unsigned char*>(pos_);
    pos_ += 4;
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  }

  uint64_t word64() {
    if (left() < 8) throw OSCDecodeError(T::kArgumentPastEnd);
    const uint64_t hi = word32();
    return (hi << 32) | word32();
  }

  OSCBlob blob() {
    const uint32_t length = word32();
    if (length > left()) throw OSCDecodeError(fmt::format(T::kBlobSize, length, left()));
    const size_t padding = (4 - length % 4) % 4;
    if (size_t(length) + padding > left()) throw OSCDecodeError(T::kBlobPadding);
    OSCBlob bytes(pos_, length);
    pos_ += length + padding;
    return bytes;
  }

  const char* position() const { return pos_; }
  void skip(size_t n) { pos_ += n; }

 private:
  const char* pos_;
  const char* end_;
};

OSCPacket readPacket(Reader& r, int depth);

OSCMessage readMessage(Reader& r) {
  OSCMessage m;
  m.address = r.string();
  if (m.address.empty() || m.address[0] != '/')
    throw OSCDecodeError(fmt::format(T::kAddressSlash, m.address));
  if (r.atEnd()) throw OSCDecodeError(fmt::format(T::kNoTypeTags, m.address));
  const std::string_view tags = r.view();
  if (tags.empty() || tags[0] != ',')
    throw OSCDecodeError(fmt::format(T::kTypeTagComma, sanitiseUtf8(tags)));
  // Every tag stands for at least nothing, so the list is bounded by the
  // datagram's own size; no growth beyond it.
  m.arguments.reserve(tags.size() - 1);
  for (size_t i = 1; i < tags.size(); ++i) {
    switch (tags[i]) {
      case 'i':
        m.arguments.emplace_back(int32_t(r.word32()));
        break;
      case 'f':
        m.arguments.emplace_back(std::bit_cast<float>(r.word32()));
        break;
      case 's':
      case 'S':
        m.arguments.emplace_back(r.string());
        break;
      case 'b':
        m.arguments.push_back(OSCValue::blob(r.blob()));
        break;
      case 'h':
        m.arguments.emplace_back(int64_t(r.word64()));
        break;
      case 'd':
        m.arguments.emplace_back(std::bit_cast<double>(r.word64()));
        break;
      case 't':
        m.arguments.emplace_back(OSCTimetag{r.word64()});
        break;
      case 'T':
        m.arguments.emplace_back(true);
        break;
      case 'F':
        m.arguments.emplace_back(false);
        break;
      case 'N':
        m.arguments.push_back(OSCValue::nil());
        break;
      case 'I':
        m.arguments.push_back(OSCValue::impulse());
        break;
      default:
        // A stray multi-byte tag shows as its first byte, made readable.
        throw OSCDecodeError(
            fmt::format(T::kUnknownTag, sanitiseUtf8(std::string(1, tags[i])), tags));
    }
  }
  return m;
}

OSCBundle readBundle(Reader& r, int depth) {
  const std::string_view header = r.view();
  if (header != "#bundle")
    throw OSCDecodeError(fmt::format(T::kNotBundleHeader, sanitiseUtf8(header)));
  if (depth >= OSCPacket::kMaxBundleDepth)
    throw OSCDecodeError(fmt::format(T::kTooDeep, OSCPacket::kMaxBundleDepth));
  OSCBundle b;
  b.timetag = OSCTimetag{r.word64()};
  while (!r.atEnd()) {
    if (r.left() < 4) throw OSCDecodeError(T::kArgumentPastEnd);
    const uint32_t length = r.word32();
    if (length % 4 != 0) throw OSCDecodeError(fmt::format(T::kElementSizeAlign, length));
    if (length > r.left()) throw OSCDecodeError(fmt::format(T::kElementSizeLeft, length, r.left()));
    Reader element(r.position(), r.position() + length);
    b.elements.push_back(readPacket(element, depth + 1));
    if (!element.atEnd()) throw OSCDecodeError(fmt::format(T::kElementTrailing, element.left()));
    r.skip(length);
  }
  return b;
}

OSCPacket readPacket(Reader& r, int depth) {
  const size_t remaining = r.left();
  if (remaining < 4) throw OSCDecodeError(T::kShortPacket);
  if (remaining % 4 != 0) throw OSCDecodeError(fmt::format(T::kPacketLength, remaining));
  if (r.peek() == '#') return OSCPacket(readBundle(r, depth));
  return OSCPacket(readMessage(r));
}

}  // namespace

namespace {

size_t paddedString(size_t n) {
  return n + (4 - n % 4);
}

size_t argumentBytes(const OSCValue& a) {
  switch (a.kind()) {
    case OSCValue::Kind::int32:
    case OSCValue::Kind::float32:
      return 4;
    case OSCValue::Kind::int64:
    case OSCValue::Kind::double_:
    case OSCValue::Kind::timetag:
      return 8;
    case OSCValue::Kind::string:
      return paddedString(a.stringValue()->size());
    case OSCValue::Kind::blob: {
      const size_t n = std::min<size_t>(a.blobValue()->size(), 0xffffffffu);
      return 4 + n + (4 - n % 4) % 4;
    }
    default:
      return 0;
  }
}

char* w32(char* p, uint32_t v) {
  p[0] = char(v >> 24);
  p[1] = char(v >> 16);
  p[2] = char(v >> 8);
  p[3] = char(v);
  return p + 4;
}
char* w64(char* p, uint64_t v) {
  return w32(w32(p, uint32_t(v >> 32)), uint32_t(v));
}
char* wString(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  p += s.size();
  const size_t zeros = 4 - s.size() % 4;
  std::memset(p, 0, zeros);
  return p + zeros;
}

}  // namespace

void OSCMessage::encodeInto(std::string& out) const {
  // One exact-size growth, then plain stores: the clock goes out ten times a
  // second to every satellite.
  size_t size = paddedString(address.size()) + paddedString(arguments.size() + 1);
  for (const auto& a : arguments) size += argumentBytes(a);
  const size_t at = out.size();
  out.resize(at + size);
  char* p = out.data() + at;
  p = wString(p, address);
  char* tags = p;
  *tags++ = ',';
  for (const auto& a : arguments) *tags++ = a.typeTag();
  const size_t tagZeros = 4 - (arguments.size() + 1) % 4;
  std::memset(tags, 0, tagZeros);
  p = tags + tagZeros;
  for (const auto& a : arguments) {
    switch (a.kind()) {
      case OSCValue::Kind::int32:
        p = w32(p, uint32_t(std::get<int32_t>(a.storage())));
        break;
      case OSCValue::Kind::float32:
        p = w32(p, std::bit_cast<uint32_t>(std::get<float>(a.storage())));
        break;
      case OSCValue::Kind::string:
        p = wString(p, *a.stringValue());
        break;
      case OSCValue::Kind::blob: {
        // Blobs of 4 GB and more cannot be described in 32 bits; no caller
        // builds them, so the length is cut to what fits.
        const OSCBlob& b = *a.blobValue();
        const size_t n = std::min<size_t>(b.size(), 0xffffffffu);
        p = w32(p, uint32_t(n));
        std::memcpy(p, b.data(), n);
        p += n;
        const size_t zeros = (4 - n % 4) % 4;
        std::memset(p, 0, zeros);
        p += zeros;
        break;
      }
      case OSCValue::Kind::int64:
        p = w64(p, uint64_t(std::get<int64_t>(a.storage())));
        break;
      case OSCValue::Kind::double_:
        p = w64(p, std::bit_cast<uint64_t>(std::get<double>(a.storage())));
        break;
      case OSCValue::Kind::timetag:
        p = w64(p, std::get<OSCTimetag>(a.storage()).raw);
        break;
      default:
        break;
    }
  }
}

std::string OSCMessage::encode() const {
  std::string out;
  out.reserve(64);
  encodeInto(out);
  return out;
}

void OSCBundle::encodeInto(std::string& out) const {
  putString(out, "#bundle");
  put64(out, timetag.raw);
  for (const auto& e : elements) {
    const size_t at = out.size();
    put32(out, 0);
    e.encodeInto(out);
    const uint32_t length = uint32_t(out.size() - at - 4);
    std::string len;
    put32(len, length);
    out.replace(at, 4, len);
  }
}

std::string OSCBundle::encode() const {
  std::string out;
  out.reserve(64);
  encodeInto(out);
  return out;
}

void OSCPacket::encodeInto(std::string& out) const {
  std::visit([&](const auto& v) { v.encodeInto(out); }, content);
}

std::string OSCPacket::encode() const {
  std::string out;
  out.reserve(64);
  encodeInto(out);
  return out;
}

OSCPacket OSCPacket::decode(std::string_view data) {
  Reader r(data.data(), data.data() + data.size());
  OSCPacket p = readPacket(r, 0);
  if (!r.atEnd()) throw OSCDecodeError(fmt::format(T::kTrailingBytes, r.left()));
  return p;
}

namespace {
void collect(const OSCPacket& p, std::vector<OSCMessage>& out) {
  if (auto* m = std::get_if<OSCMessage>(&p.content)) {
    out.push_back(*m);
  } else {
    for (const auto& e : std::get<OSCBundle>(p.content).elements) collect(e, out);
  }
}
}  // namespace

std::vector<OSCMessage> OSCPacket::messages() const {
  std::vector<OSCMessage> out;
  collect(*this, out);
  return out;
}

}  // namespace tavrin
