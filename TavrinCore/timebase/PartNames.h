#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::PartNames {

// Spaces and tabs trimmed at both ends (line breaks and other spaces kept):
// how names typed for parts and players are compared.
std::string_view trimmed(std::string_view name);
// A part name as a crossfade names it: trimmed, lower case.
std::string key(std::string_view name);

// The index of the earliest-starting part (equal starts in list order) whose
// name matches; any list of values with `name` and `startTick`.
template <class Part>
std::optional<size_t> earliestNamed(std::string_view name, const std::vector<Part>& parts) {
  const std::string wanted = key(name);
  std::vector<size_t> order(parts.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return parts[a].startTick < parts[b].startTick; });
  for (size_t i : order)
    if (key(parts[i].name) == wanted) return i;
  return std::nullopt;
}

}  // namespace tavrin::PartNames
