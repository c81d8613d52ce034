#include "TavrinCore/timebase/PartNames.h"

#include "TavrinCore/platform/Text.h"

namespace tavrin::PartNames {

std::string_view trimmed(std::string_view name) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  return name;
}

std::string key(std::string_view name) {
  return text::lower(trimmed(name));
}

}  // namespace tavrin::PartNames
