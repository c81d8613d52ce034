#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "TavrinCore/commands/CommandDispatcher.h"
#include "TavrinCore/commands/CommandStateTypes.h"
#include "TavrinCore/commands/CommandTable.h"
#include "TavrinCore/commands/CommandVocabulary.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/setlist/SetlistEntry.h"
#include "TavrinCore/song/Track.h"

namespace tavrin {

// The gate between remote controllers and the command table. A remote
// `command` action can name any command, so only commands safe on stage
// pass, and they run by the rules of MIDI-triggered commands.
namespace RemoteCommands {

// Commands remote control never runs, even where the stage lock allows them.
const std::unordered_set<CommandID>& refused();
bool allows(const CommandID& id, PerformanceKeys keys = PerformanceKeys::all);

// The invocation a remote action stands for, without any check.
CommandInvocation command(const RemoteAction& action);
// The checked invocation of a `command` action (none when refused); every
// other action gives `command(action)`.
std::optional<CommandInvocation> invocation(const RemoteAction& action, const CommandTable& table);

// Carries out one remote action: `command` actions through the gate on the
// MIDI route (refused while a MIDI-routed command is running), every other
// action handed to the engine. Main thread.
bool perform(CommandDispatcher& dispatcher, const RemoteAction& action,
             const std::function<void(const RemoteAction&)>& engine);

}  // namespace RemoteCommands

// What "app.show-in-finder" reveals, as the text argument of that command.
struct FinderTarget {
  enum class Kind { songFile, entryFolder, songFolder };
  Kind kind = Kind::songFolder;
  std::string path;   // songFile: absolute, or relative to the song folder
  int64_t index = 0;  // entryFolder

  static FinderTarget songFile(std::string path) { return {Kind::songFile, std::move(path), 0}; }
  static FinderTarget entryFolder(int64_t index) { return {Kind::entryFolder, {}, index}; }
  static FinderTarget songFolder() { return {Kind::songFolder, {}, 0}; }
  bool operator==(const FinderTarget&) const = default;

  // "song:PATH", "entry:N" or "folder".
  std::string spelling() const;
  static std::optional<FinderTarget> fromSpelling(std::string_view text);
  static std::string menuTitle(const std::optional<std::string>& path);

  // The file to reveal for a track, or for one of its regions when given:
  // the region's own file when it has one (as stored), else the track's file
  // when set, else none.
  static std::optional<std::string> audioPath(const Track& track,
                                              const std::optional<Uuid>& region);

  // Where the target lies: a song file relative to the song folder (absolute
  // paths stand by themselves), an entry's song folder (the folder around it
  // when the entry names a song file), or the song folder. None when it
  // cannot be resolved, and for a relative path that climbs out of the song
  // folder ("..") - a text that came from a remote must not point past it.
  std::optional<std::filesystem::path> url(const std::optional<std::filesystem::path>& songFolder,
                                           const std::optional<std::filesystem::path>& setlistFile,
                                           const std::vector<SetlistEntry>& entries) const;
};

}  // namespace tavrin
