#include "TavrinCore/platform/PropertyList.h"

#include "TavrinCore/platform/Text.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>

namespace tavrin::plist {

namespace {

struct Owned {
  plist_t node = nullptr;
  ~Owned() {
    if (node) plist_free(node);
  }
};

// Reads the binary format by hand rather than through libplist, whose reader
// trusts what it parses (a key with a NUL inside stops the process): every
// offset, count and reference is checked against the bytes before use.
class BinaryReader {
 public:
  BinaryReader(std::string_view bytes, int maxDepth) : b_(bytes), maxDepth_(maxDepth) {}

  std::optional<Value> read() {
    if (b_.size() < 8 + 32) return std::nullopt;
    const size_t t = b_.size() - 32;
    offsetSize_ = byte(t + 6);
    refSize_ = byte(t + 7);
    const uint64_t count = be(t + 8, 8);
    const uint64_t top = be(t + 16, 8);
    const uint64_t table = be(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return std::nullopt;
    if (count == 0 || top >= count || table < 8 || table >= t) return std::nullopt;
    if (count > (t - table) / offsetSize_) return std::nullopt;
    objects_ = count;
    table_ = table;
    end_ = table;
    return object(top, maxDepth_);
  }

 private:
  uint8_t byte(size_t at) const { return static_cast<uint8_t>(b_[at]); }
  uint64_t be(size_t at, size_t n) const {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | byte(at + i);
    return v;
  }
  bool fits(uint64_t at, uint64_t n) const { return at <= end_ && n <= end_ - at; }

  std::optional<uint64_t> offsetOf(uint64_t ref) const {
    if (ref >= objects_) return std::nullopt;
    const uint64_t at = be(static_cast<size_t>(table_ + ref * offsetSize_), offsetSize_);
    if (at < 8 || at >= end_) return std::nullopt;
    return at;
  }

  // The length of an object whose low nibble may point to a following integer.
  std::optional<uint64_t> length(uint64_t& at, uint8_t low) const {
    if (low != 0xF) return low;
    if (!fits(at, 1)) return std::nullopt;
    const uint8_t marker = byte(static_cast<size_t>(at));
    if ((marker & 0xF0) != 0x10) return std::nullopt;
    const uint64_t n = uint64_t{1} << (marker & 0x0F);
    if (n > 8 || !fits(at + 1, n)) return std::nullopt;
    const uint64_t v = be(static_cast<size_t>(at + 1), static_cast<size_t>(n));
    at += 1 + n;
    return v;
  }

  std::optional<Value> object(uint64_t ref, int depth) {
    if (depth < 0 || ++produced_ > kMaxObjects) return std::nullopt;
    const auto offset = offsetOf(ref);
    if (!offset) return std::nullopt;
    uint64_t at = *offset;
    const uint8_t marker = byte(static_cast<size_t>(at));
    at += 1;
    const uint8_t high = marker >> 4;
    const uint8_t low = marker & 0x0F;
    switch (high) {
      case 0x0:
        if (marker == 0x08) return Value{false};
        if (marker == 0x09) return Value{true};
        return std::nullopt;
      case 0x1: {
        const uint64_t n = uint64_t{1} << low;
        if (n > 8 || !fits(at, n)) return std::nullopt;  // 16-byte integers are refused
        return Value{be(static_cast<size_t>(at), static_cast<size_t>(n))};
      }
      case 0x2: {
        if (low == 2 && fits(at, 4)) {
          const auto bits = static_cast<uint32_t>(be(static_cast<size_t>(at), 4));
          float f;
          std::memcpy(&f, &bits, 4);
          return Value{double{f}};
        }
        if (low == 3 && fits(at, 8)) {
          const uint64_t bits = be(static_cast<size_t>(at), 8);
          double d;
          std::memcpy(&d, &bits, 8);
          return Value{d};
        }
        return std::nullopt;
      }
      case 0x4:
      case 0x5: {
        const auto n = length(at, low);
        if (!n || !fits(at, *n)) return std::nullopt;
        std::string bytes(b_.substr(static_cast<size_t>(at), static_cast<size_t>(*n)));
        if (high == 0x4) return Value{Data{std::move(bytes)}};
        // Texts are ASCII here (others are UTF-16) and never hold a NUL,
        // which no writer of the format can put into a text.
        for (char c : bytes)
          if (c == '\0' || static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
        return Value{std::move(bytes)};
      }
      case 0x6: {
        const auto n = length(at, low);
        if (!n || *n > end_ || !fits(at, *n * 2)) return std::nullopt;
        return utf16(at, *n);
      }
      case 0xA:
      case 0xD: {
        const auto n = length(at, low);
        const uint64_t refs = high == 0xD ? 2 : 1;
        if (!n || *n > end_ || !fits(at, *n * refs * refSize_)) return std::nullopt;
        if (high == 0xA) {
          Array out;
          for (uint64_t i = 0; i < *n; ++i) {
            auto item = object(be(static_cast<size_t>(at + i * refSize_), refSize_), depth - 1);
            if (!item) return std::nullopt;
            out.push_back(std::move(*item));
          }
          return Value{std::move(out)};
        }
        Dictionary out;
        for (uint64_t i = 0; i < *n; ++i) {
          auto key = object(be(static_cast<size_t>(at + i * refSize_), refSize_), depth - 1);
          auto value =
              object(be(static_cast<size_t>(at + (*n + i) * refSize_), refSize_), depth - 1);
          if (!key || !key->string() || !value) return std::nullopt;
          out.insert_or_assign(*key->string(), std::move(*value));
        }
        return Value{std::move(out)};
      }
      default:
        return std::nullopt;  // dates, keyed-archive ids, sets and anything unknown
    }
  }

  // UTF-16 (big-endian) text as UTF-8; unpaired surrogates are refused.
  std::optional<Value> utf16(uint64_t at, uint64_t units) const {
    std::string out;
    for (uint64_t i = 0; i < units; ++i) {
      uint32_t c = static_cast<uint32_t>(be(static_cast<size_t>(at + 2 * i), 2));
      if (c >= 0xD800 && c < 0xDC00) {
        if (i + 1 >= units) return std::nullopt;
        const auto lo = static_cast<uint32_t>(be(static_cast<size_t>(at + 2 * (i + 1)), 2));
        if (lo < 0xDC00 || lo >= 0xE000) return std::nullopt;
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      } else if ((c >= 0xDC00 && c < 0xE000) || c == 0) {
        return std::nullopt;
      }
      text::append(out, static_cast<char32_t>(c));
    }
    return Value{std::move(out)};
  }

  // Shared references can make a small file stand for a huge tree.
  static constexpr uint64_t kMaxObjects = 100'000;

  std::string_view b_;
  int maxDepth_;
  size_t offsetSize_ = 0;
  size_t refSize_ = 0;
  uint64_t objects_ = 0;
  uint64_t table_ = 0;
  uint64_t end_ = 0;
  uint64_t produced_ = 0;
};

plist_t build(const Value& v) {
  return std::visit(
      [](const auto& x) -> plist_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          return plist_new_bool(x ? 1 : 0);
        } else if constexpr (std::is_same_v<T, uint64_t>) {
          return plist_new_uint(x);
        } else if constexpr (std::is_same_v<T, double>) {
          return plist_new_real(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return plist_new_string(x.c_str());
        } else if constexpr (std::is_same_v<T, Data>) {
          return plist_new_data(x.bytes.data(), x.bytes.size());
        } else if constexpr (std::is_same_v<T, Array>) {
          plist_t a = plist_new_array();
          for (const auto& item : x) plist_array_append_item(a, build(item));
          return a;
        } else {
          plist_t d = plist_new_dict();
          for (const auto& [key, item] : x) plist_dict_set_item(d, key.c_str(), build(item));
          return d;
        }
      },
      v.value);
}

}  // namespace

std::optional<Value> readBinary(std::string_view bytes, size_t maxBytes, int maxDepth) {
  if (bytes.size() > maxBytes || bytes.size() < 8) return std::nullopt;
  if (bytes.substr(0, 8) != "bplist00") return std::nullopt;
  return BinaryReader(bytes, maxDepth).read();
}

std::string writeBinary(const Value& value) {
  Owned root;
  root.node = build(value);
  char* out = nullptr;
  uint32_t length = 0;
  plist_to_bin(root.node, &out, &length);
  if (!out) return {};
  std::string bytes(out, length);
  plist_to_bin_free(out);
  return bytes;
}

}  // namespace tavrin::plist
