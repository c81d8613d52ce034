#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tavrin {

// The three looks of the application, stored in "displayTheme" by raw value.
enum class DisplayTheme { dark, light, system };

namespace displayTheme {
inline constexpr std::array<DisplayTheme, 3> allCases = {DisplayTheme::dark, DisplayTheme::light,
                                                         DisplayTheme::system};
inline constexpr DisplayTheme defaultTheme = DisplayTheme::dark;
const char* rawValue(DisplayTheme theme);
const char* title(DisplayTheme theme);
// Exactly one of the raw values (case-sensitive); nothing for any other text.
std::optional<DisplayTheme> fromRawValue(std::string_view raw);
// Never fails: any text that is not a raw value reads as dark.
DisplayTheme named(std::string_view raw);
}  // namespace displayTheme

}  // namespace tavrin
