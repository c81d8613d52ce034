#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/setlist/WindowLayout.h"

namespace tavrin {

// The window layouts a show keeps, with the name of the one in use.
struct ShowLayouts {
  std::vector<WindowLayout> stored;
  std::optional<std::string> current;

  // Layouts only shape the window: a show whose layouts changed has not
  // changed as a document, so they never take part in a setlist's equality.
  // Use same() to compare two sets of layouts.
  bool operator==(const ShowLayouts&) const { return true; }
  bool same(const ShowLayouts& other) const;

  std::string currentName() const;
  bool isFromBeforeLayouts() const;
  const WindowLayout* storedNamed(const std::string& name) const;
  std::vector<std::string> customNames() const;
  void store(const WindowLayout& layout);
  void remove(const std::string& name);
  static std::optional<std::string> refusal(const std::string& name);
};

}  // namespace tavrin
