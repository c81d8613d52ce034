#pragma once

#include <cstdint>
#include <string_view>

namespace tavrin {

// The core's one 64-bit hash (FNV-1a): cache keys of derived data and the
// names of cached files (see StableHash.h). The same on every run and machine;
// not a defence against crafted collisions.
class Fnv1a64 {
 public:
  static constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
  static constexpr uint64_t kPrime = 0x100000001b3ull;

  Fnv1a64& bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      state_ ^= p[i];
      state_ *= kPrime;
    }
    return *this;
  }
  Fnv1a64& byte(uint8_t b) { return bytes(&b, 1); }
  // Eight bytes, least significant first, whatever the machine's order.
  Fnv1a64& integer(uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    return bytes(b, 8);
  }
  Fnv1a64& integer(int64_t v) { return integer(static_cast<uint64_t>(v)); }
  // The text's bytes alone; callers that chain texts feed a length or a
  // terminator themselves when adjacent texts could run together.
  Fnv1a64& text(std::string_view s) { return bytes(s.data(), s.size()); }

  uint64_t value() const { return state_; }

 private:
  uint64_t state_ = kOffsetBasis;
};

}  // namespace tavrin
