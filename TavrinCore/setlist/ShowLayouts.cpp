#include "TavrinCore/setlist/ShowLayouts.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/setlist/Texts.h"

namespace tavrin {

namespace T = texts::setlist;

namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

}  // namespace

bool ShowLayouts::same(const ShowLayouts& other) const {
  return stored == other.stored && current == other.current;
}

std::string ShowLayouts::currentName() const {
  return current.value_or(WindowLayout::defaultName);
}

bool ShowLayouts::isFromBeforeLayouts() const {
  return stored.empty() && !current;
}

const WindowLayout* ShowLayouts::storedNamed(const std::string& name) const {
  for (const auto& layout : stored)
    if (layout.name == name) return &layout;
  return nullptr;
}

std::vector<std::string> ShowLayouts::customNames() const {
  std::vector<std::string> names;
  for (const auto& layout : stored)
    if (!WindowLayout::isShipped(layout.name)) names.push_back(layout.name);
  return names;
}

void ShowLayouts::store(const WindowLayout& layout) {
  for (auto& existing : stored) {
    if (existing.name == layout.name) {
      existing = layout;
      return;
    }
  }
  stored.push_back(layout);
}

void ShowLayouts::remove(const std::string& name) {
  std::erase_if(stored, [&](const WindowLayout& l) { return l.name == name; });
  if (current && *current == name && !WindowLayout::isShipped(name)) current.reset();
}

std::optional<std::string> ShowLayouts::refusal(const std::string& name) {
  if (text::trimmed(name).empty()) return std::string(T::kLayoutNeedsName);
  for (const auto& shipped : WindowLayout::shippedNames())
    if (equalIgnoringCase(name, shipped)) return fmt::format(fmt::runtime(T::kLayoutShipped), name);
  return std::nullopt;
}

}  // namespace tavrin
