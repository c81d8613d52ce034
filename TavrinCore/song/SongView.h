#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

// The song editor's view state, stored with the song so it opens the way it
// was left. The core keeps it but never interprets the keys.
struct SongView {
  std::vector<Uuid> folded;
  std::map<std::string, double> heights;
  std::optional<std::vector<std::string>> masterOrder;  // none: the editor's own order
  bool masterCollapsed = false;
  std::vector<std::string> hiddenMasterRows;
  bool hideEmptyMasterRows = false;

  bool isDefault() const { return *this == SongView{}; }

  static SongView decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const SongView&) const = default;
};

}  // namespace tavrin
