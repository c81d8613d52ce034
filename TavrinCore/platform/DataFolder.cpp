#include "TavrinCore/platform/DataFolder.h"

#include <cstdlib>

namespace tavrin {

std::optional<std::filesystem::path> applicationDataFolder() {
  auto env = [](const char* name) -> const char* {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
  };
  if (const char* own = env("TAVRIN_DATA_HOME")) return std::filesystem::path(own);
  if (const char* xdg = env("XDG_DATA_HOME")) return std::filesystem::path(xdg) / "Tavrin";
  if (const char* home = env("HOME"))
    return std::filesystem::path(home) / ".local" / "share" / "Tavrin";
  return std::nullopt;
}

}  // namespace tavrin
