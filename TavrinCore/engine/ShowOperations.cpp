#include "TavrinCore/engine/ShowOperations.h"

#include <fmt/format.h>

#include <algorithm>

#include "TavrinCore/engine/Texts.h"

namespace tavrin {

std::optional<int64_t> ShowOperations::playNextAnchor(const ShowEngine& engine) {
  if (auto shown = engine.shownEntryIndex()) return shown;
  return engine.currentEntryIndex();
}

bool ShowOperations::playNext(ShowEngine& engine, int64_t entry) {
  const Setlist* setlist = engine.setlist();
  if (!setlist) return false;
  const auto count = static_cast<int64_t>(setlist->entries.size());
  if (entry < 0 || entry >= count) return false;
  const auto anchor = playNextAnchor(engine);
  if (!anchor || *anchor == entry) return false;
  // Where the entry lands once it has been taken out of the list.
  const int64_t target = *anchor < entry ? *anchor + 1 : *anchor;
  if (target == entry) return false;

  const Uuid id = setlist->entries[static_cast<size_t>(entry)].id;
  const std::string movedTitle = setlist->entries[static_cast<size_t>(entry)].displayTitle();
  // An anchor that points past the list (a stale index) still names where
  // to put the entry; the log then has no title for it.
  const std::string anchorTitle =
      *anchor >= 0 && *anchor < count
          ? setlist->entries[static_cast<size_t>(*anchor)].displayTitle()
          : std::string();

  engine.updateSetlist(kPlayNextUndo, [id, target](Setlist& s) {
    auto it = std::find_if(s.entries.begin(), s.entries.end(),
                           [&id](const SetlistEntry& e) { return e.id == id; });
    if (it == s.entries.end()) return;
    SetlistEntry moved = std::move(*it);
    s.entries.erase(it);
    const auto at = static_cast<size_t>(std::max<int64_t>(0, target));
    s.entries.insert(
        s.entries.begin() + static_cast<std::ptrdiff_t>(std::min(at, s.entries.size())),
        std::move(moved));
  });
  engine.appendLog(fmt::format(fmt::runtime(texts::engine::kPlayNextLog), movedTitle, anchorTitle));
  return true;
}

std::optional<int64_t> ShowOperations::playNext(ShowEngine& engine,
                                                const std::filesystem::path& folder) {
  if (!engine.setlist()) return std::nullopt;
  const auto added = engine.addSongs({folder}, playNextAnchor(engine), kPlayNextUndo);
  if (added.empty()) return std::nullopt;
  return added.front();
}

std::vector<std::pair<int64_t, TimecodeDomain>> ShowOperations::openedTimecodeDomains(
    ShowEngine& engine) {
  std::vector<std::pair<int64_t, TimecodeDomain>> out;
  for (const auto& opened : engine.openedSongs()) {
    if (!opened.song) continue;  // nothing open under this key
    TimecodeDomain domain = opened.song->timecode;
    if (opened.entryIndex && *opened.entryIndex >= 0) {
      // The engine caches the plan's domains, so asking per song is cheap.
      const auto planDomains = engine.timecodePlanDomains();
      if (static_cast<uint64_t>(*opened.entryIndex) < planDomains.size())
        domain = planDomains[static_cast<size_t>(*opened.entryIndex)];
    }
    out.emplace_back(opened.key, domain);
  }
  return out;
}

}  // namespace tavrin
