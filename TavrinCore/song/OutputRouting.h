#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// Where a track or group plays.
struct OutputRouting {
  // `count` consecutive device outputs from index `first` (0 is output 1).
  struct DeviceChannels {
    int64_t first = 0;
    int64_t count = 0;
    bool operator==(const DeviceChannels&) const = default;
  };
  // Where the enclosing group plays.
  struct Inherit {
    bool operator==(const Inherit&) const = default;
  };

  std::variant<DeviceChannels, Inherit> value = Inherit{};

  static OutputRouting inherit() { return {Inherit{}}; }
  static OutputRouting deviceChannels(int64_t first, int64_t count) {
    return {DeviceChannels{first, count}};
  }
  bool isInherit() const { return std::holds_alternative<Inherit>(value); }
  const DeviceChannels* channels() const { return std::get_if<DeviceChannels>(&value); }

  static OutputRouting decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const OutputRouting&) const = default;
};

// Key slots 1...9 tie tracks and groups together for muting as one.
namespace KeySlot {
inline constexpr int64_t kFirst = 1;
inline constexpr int64_t kLast = 9;
inline std::optional<int64_t> valid(std::optional<int64_t> slot) {
  if (slot && *slot >= kFirst && *slot <= kLast) return slot;
  return std::nullopt;
}
}  // namespace KeySlot

}  // namespace tavrin
