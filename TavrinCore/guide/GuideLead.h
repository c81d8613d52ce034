#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// How far ahead of a part the spoken guide announces it. Stored in the
// "guideLead" setting by its raw value.
enum class GuideLead { bar, twoBars, halfBar };

namespace guideLead {
inline constexpr std::array<GuideLead, 3> allCases = {GuideLead::bar, GuideLead::twoBars,
                                                      GuideLead::halfBar};
// Exactly "bar", "2bars" or "half" (case-sensitive); anything else is absent.
std::optional<GuideLead> fromRawValue(std::string_view raw);
std::string rawValue(GuideLead lead);
std::string title(GuideLead lead);
}  // namespace guideLead

}  // namespace tavrin
