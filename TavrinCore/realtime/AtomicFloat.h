#pragma once

#include <bit>
#include <cstdint>

#include "TavrinCore/realtime/AtomicInt64.h"

namespace tavrin {

// One 32-bit float shared between threads, held as its bit pattern
// (zero-extended) in an AtomicInt64. Gains, pans, send levels and peaks.
class AtomicFloat {
 public:
  explicit AtomicFloat(float value = 0.0f) : bits_(0) { store(value); }

  float load() const noexcept {
    return std::bit_cast<float>(static_cast<uint32_t>(static_cast<uint64_t>(bits_.load())));
  }
  void store(float value) noexcept {
    bits_.store(static_cast<int64_t>(static_cast<uint64_t>(std::bit_cast<uint32_t>(value))));
  }
  // Stores and returns the value held before, in one atomic step: a reader
  // that takes and resets a running peak loses no raise made in between.
  float exchange(float value) noexcept {
    const auto old =
        bits_.exchange(static_cast<int64_t>(static_cast<uint64_t>(std::bit_cast<uint32_t>(value))));
    return std::bit_cast<float>(static_cast<uint32_t>(static_cast<uint64_t>(old)));
  }
  // The raw cell, for code that inspects the stored pattern.
  const AtomicInt64& bits() const noexcept { return bits_; }

 private:
  AtomicInt64 bits_;
};

}  // namespace tavrin
