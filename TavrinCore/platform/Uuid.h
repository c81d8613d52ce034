#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// A UUID, printed upper-case ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
struct Uuid {
  std::array<uint8_t, 16> bytes{};

  static Uuid random();
  // Reads the 36-character form, either case; anything else gives nothing.
  static std::optional<Uuid> parse(std::string_view text);
  std::string string() const;
  bool isNil() const;

  auto operator<=>(const Uuid&) const = default;
};

}  // namespace tavrin

template <>
struct std::hash<tavrin::Uuid> {
  size_t operator()(const tavrin::Uuid& u) const noexcept {
    uint64_t a = 0, b = 0;
    for (int i = 0; i < 8; ++i) a = (a << 8) | u.bytes[i];
    for (int i = 8; i < 16; ++i) b = (b << 8) | u.bytes[i];
    return std::hash<uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};
