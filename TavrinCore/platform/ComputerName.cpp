#include "TavrinCore/platform/ComputerName.h"

#include <unistd.h>

#include <array>

namespace tavrin {

std::optional<std::string> computerName() {
  std::array<char, 256> buffer{};
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return std::nullopt;
  std::string name(buffer.data());
  if (name.empty() || name == "(none)") return std::nullopt;
  return name;
}

}  // namespace tavrin
