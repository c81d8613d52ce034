#pragma once

#include <cstdint>
#include <optional>

#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/song/PartEndSongs.h"

namespace tavrin {

// The songs of the open setlist as part-end choices: one entry per setlist
// entry, in order, titled by the entry's own title or else its default title;
// no setlist gives no entries. `current` is kept as given, even outside the
// entries.
PartEndSongs partEndSongs(const Setlist* setlist, std::optional<int64_t> current = std::nullopt);

}  // namespace tavrin
