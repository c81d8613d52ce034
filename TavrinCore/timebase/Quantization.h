#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// Where a request of the performer may happen on the song's grid: at once, on
// the next beat, the next bar, the next group of N bars (counted from the
// song's first bar), or at the end of the current song part.
struct Quantization {
  enum class Kind { bars, off, beat, bar, partEnd };

  Kind kind = Kind::off;
  // The N of bars(N); 0 for the other kinds.
  int64_t count = 0;

  static constexpr Quantization off() { return {Kind::off, 0}; }
  static constexpr Quantization beat() { return {Kind::beat, 0}; }
  static constexpr Quantization bar() { return {Kind::bar, 0}; }
  static constexpr Quantization partEnd() { return {Kind::partEnd, 0}; }
  static constexpr Quantization bars(int64_t n) { return {Kind::bars, n}; }

  // The largest group of bars the grid counts with. A larger N (from a file,
  // say) acts as this many bars, so grid arithmetic never overflows; zero or a
  // negative N acts as one bar.
  static constexpr int64_t maxBars = 9999;
  // N as the grid uses it: 1 … maxBars.
  int64_t effectiveBars() const;

  std::string label() const;
  // What a landing can use: bars(N) and partEnd land on the bar.
  Quantization landEquivalent() const;

  static const std::vector<Quantization>& launchOptions();
  static const std::vector<Quantization>& options() { return launchOptions(); }
  static const std::vector<Quantization>& landOptions();
  static const std::vector<Quantization>& correctionOptions();

  bool operator==(const Quantization& other) const {
    return kind == other.kind && (kind != Kind::bars || count == other.count);
  }

  // {"bars": {"_0": 4}}, {"beat": {}} …: exactly one key naming the case.
  static Quantization decode(const json::Reader& reader);
  json::Value encode() const;
};

// The short text form of a quantization in the song file's and the rig
// settings' "quantize": "off", "beat", "bar", "partend" or the N of bars(N).
namespace QuantizeSpelling {
std::string spell(const Quantization& quantization);
// Those four words (case-sensitive) or a whole number with an optional sign,
// from 2 up to Quantization::maxBars; absent for anything else.
std::optional<Quantization> parse(std::string_view text);
}  // namespace QuantizeSpelling

}  // namespace tavrin

template <>
struct std::hash<tavrin::Quantization> {
  size_t operator()(const tavrin::Quantization& q) const noexcept;
};
