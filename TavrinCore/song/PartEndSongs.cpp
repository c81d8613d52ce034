#include "TavrinCore/song/PartEndSongs.h"

namespace tavrin {

const PartEndSongs& PartEndSongs::none() {
  static const PartEndSongs value;
  return value;
}

std::optional<PartEndSongs::Entry> PartEndSongs::next() const {
  if (!current || *current < -1) return std::nullopt;
  const int64_t i = *current + 1;
  if (i < 0 || i >= static_cast<int64_t>(entries.size())) return std::nullopt;
  return entries[static_cast<size_t>(i)];
}

std::optional<PartEndSongs::Entry> PartEndSongs::entry(const Uuid& id) const {
  for (const auto& e : entries)
    if (e.id == id) return e;
  return std::nullopt;
}

std::vector<PartEndSongs::Entry> PartEndSongs::others() const {
  std::vector<Entry> out;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!current || static_cast<int64_t>(i) != *current) out.push_back(entries[i]);
  return out;
}

}  // namespace tavrin
