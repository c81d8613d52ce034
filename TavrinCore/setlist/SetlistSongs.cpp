#include "TavrinCore/setlist/SetlistSongs.h"

namespace tavrin {

PartEndSongs partEndSongs(const Setlist* setlist, std::optional<int64_t> current) {
  PartEndSongs songs;
  songs.current = current;
  if (!setlist) return songs;
  songs.entries.reserve(setlist->entries.size());
  for (const auto& e : setlist->entries) {
    // An empty own title counts as none; a title of blanks is the user's.
    const bool ownTitle = e.title && !e.title->empty();
    songs.entries.push_back({e.id, ownTitle ? *e.title : e.defaultTitle()});
  }
  return songs;
}

}  // namespace tavrin
