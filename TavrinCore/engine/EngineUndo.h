#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/setlist/Setlist.h"

namespace tavrin {

// Undo and redo of the open setlist, and the repair of moved song folders.
class EngineUndo : public EngineCollaborator {
 public:
  EngineUndo(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  static constexpr size_t undoLimit = 100;

  struct SetlistUndoStep {
    Setlist setlist;  // as it was before the change (for a redo step: before the undo)
    std::string name;
    int64_t serial = 0;
    bool operator==(const SetlistUndoStep&) const = default;
  };

  // The next value of the process-wide undo counter.
  static int64_t nextUndoSerial();

  // Applies `change` to the open setlist; with a name, as one undo step.
  // Nothing without an open setlist.
  void updateSetlist(const std::optional<std::string>& undoName,
                     const std::function<void(Setlist&)>& change);
  // Records the setlist as it was before a named change; a change that left
  // it equal records nothing.
  void pushSetlistUndoStep(const std::optional<std::string>& name, const Setlist& before);
  void undoSetlist();
  void redoSetlist();
  const std::vector<SetlistUndoStep>& setlistUndoSteps() const { return undoSteps_; }
  const std::vector<SetlistUndoStep>& setlistRedoSteps() const { return redoSteps_; }

  // Follows each entry's bookmark; the entries whose path changed, with the
  // entry as it was, in entry order.
  static std::vector<std::pair<int64_t, SetlistEntry>> resolveEntryBookmarks(
      Setlist& setlist, const std::filesystem::path& showFolder);

 private:
  // Puts a stored setlist back, keeping the window layouts of the open one.
  void restore(const Setlist& stored);

  std::vector<SetlistUndoStep> undoSteps_;
  std::vector<SetlistUndoStep> redoSteps_;
};

}  // namespace tavrin
