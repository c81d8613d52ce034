#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "TavrinCore/shell/CommandHub.h"

namespace tavrin {

class MultitrackEngine;

namespace app {

// Opens a show on the engine as far as main's engine can: the setlist file
// read, handed to the engine, and its first song put on stage. Until the
// show-file commands are wired here, there are no unsaved changes to settle.
class EngineShowFiles : public ShowFileCommands {
 public:
  void open(const std::filesystem::path& file) override;
  bool settleUnsavedChanges() override { return true; }

  std::weak_ptr<MultitrackEngine> engine;
  // Told the setlist file that opened ("setlistPath" of the launch).
  std::function<void(const std::filesystem::path&)> opened;
};

}  // namespace app
}  // namespace tavrin
