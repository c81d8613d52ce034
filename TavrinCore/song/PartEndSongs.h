#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

struct Setlist;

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
  // One entry per setlist entry, in order, titled by the entry's own title or
  // else its default title; no setlist gives no entries. `current` is kept as
  // given, even outside the entries.
  static PartEndSongs fromSetlist(const Setlist* setlist,
                                  std::optional<int64_t> current = std::nullopt);

  std::optional<Entry> next() const;
  std::optional<Entry> entry(const Uuid& id) const;
  std::vector<Entry> others() const;

  bool operator==(const PartEndSongs&) const = default;
};

}  // namespace tavrin
