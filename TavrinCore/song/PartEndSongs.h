#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

// The songs of the open setlist, as part-end choices and tags need them.
struct PartEndSongs {
  struct Entry {
    Uuid id;  // the setlist entry's id
    std::string title;
    bool operator==(const Entry&) const = default;
  };

  std::vector<Entry> entries;
  std::optional<int64_t> current;  // index of the open song's entry

  // No setlist open.
  static const PartEndSongs& none();
  // Built from the open setlist by partEndSongs (setlist/SetlistSongs.h).

  std::optional<Entry> next() const;
  std::optional<Entry> entry(const Uuid& id) const;
  std::vector<Entry> others() const;

  bool operator==(const PartEndSongs&) const = default;
};

}  // namespace tavrin
