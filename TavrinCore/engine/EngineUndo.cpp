// Setlist undo and redo; entry bookmarks.
#include "TavrinCore/engine/EngineUndo.h"

#include <atomic>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"

namespace tavrin {

int64_t EngineUndo::nextUndoSerial() {
  static std::atomic<int64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void EngineUndo::updateSetlist(const std::optional<std::string>& undoName,
                               const std::function<void(Setlist&)>& change) {
  if (!state_.setlist) return;
  const Setlist before = *state_.setlist;
  Setlist changed = before;
  change(changed);
  engine_.songs().setSetlist(std::move(changed));
  engine_.timing().markTimecodePlanDirty();
  pushSetlistUndoStep(undoName, before);
}

void EngineUndo::pushSetlistUndoStep(const std::optional<std::string>& name,
                                     const Setlist& before) {
  if (!name) return;
  if (!state_.setlist || *state_.setlist == before) return;
  undoSteps_.push_back(SetlistUndoStep{before, *name, nextUndoSerial()});
  if (undoSteps_.size() > undoLimit) undoSteps_.erase(undoSteps_.begin());
  redoSteps_.clear();
}

void EngineUndo::restore(const Setlist& stored) {
  updateSetlist(std::nullopt, [&](Setlist& setlist) {
    ShowLayouts layouts = setlist.layouts;
    setlist = stored;
    setlist.layouts = std::move(layouts);
  });
}

void EngineUndo::undoSetlist() {
  if (undoSteps_.empty()) return;
  SetlistUndoStep step = std::move(undoSteps_.back());
  undoSteps_.pop_back();
  if (!state_.setlist) return;
  Setlist current = *state_.setlist;
  restore(step.setlist);
  redoSteps_.push_back(SetlistUndoStep{std::move(current), step.name, step.serial});
  context_.appendLog(texts::engine::kUndo + step.name);
}

void EngineUndo::redoSetlist() {
  if (redoSteps_.empty()) return;
  SetlistUndoStep step = std::move(redoSteps_.back());
  redoSteps_.pop_back();
  if (!state_.setlist) return;
  Setlist current = *state_.setlist;
  restore(step.setlist);
  undoSteps_.push_back(SetlistUndoStep{std::move(current), step.name, step.serial});
  context_.appendLog(texts::engine::kRedo + step.name);
}

std::vector<std::pair<int64_t, SetlistEntry>> EngineUndo::resolveEntryBookmarks(
    Setlist& setlist, const std::filesystem::path& showFolder) {
  std::vector<std::pair<int64_t, SetlistEntry>> moved;
  for (size_t i = 0; i < setlist.entries.size(); ++i) {
    auto resolved = setlist.entries[i].resolvingBookmark(showFolder);
    if (!resolved) continue;
    if (resolved->path != setlist.entries[i].path)
      moved.emplace_back(static_cast<int64_t>(i), setlist.entries[i]);
    setlist.entries[i] = std::move(*resolved);
  }
  return moved;
}

}  // namespace tavrin
