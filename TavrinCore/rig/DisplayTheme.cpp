#include "TavrinCore/rig/DisplayTheme.h"

#include "TavrinCore/rig/Texts.h"

namespace tavrin::displayTheme {

namespace T = texts::launch;

const char* rawValue(DisplayTheme theme) {
  switch (theme) {
    case DisplayTheme::light:
      return "light";
    case DisplayTheme::system:
      return "system";
    case DisplayTheme::dark:
      break;
  }
  return "dark";
}

const char* title(DisplayTheme theme) {
  switch (theme) {
    case DisplayTheme::light:
      return T::kThemeLight;
    case DisplayTheme::system:
      return T::kThemeSystem;
    case DisplayTheme::dark:
      break;
  }
  return T::kThemeDark;
}

std::optional<DisplayTheme> fromRawValue(std::string_view raw) {
  for (DisplayTheme theme : allCases)
    if (raw == rawValue(theme)) return theme;
  return std::nullopt;
}

DisplayTheme named(std::string_view raw) {
  return fromRawValue(raw).value_or(defaultTheme);
}

}  // namespace tavrin::displayTheme
