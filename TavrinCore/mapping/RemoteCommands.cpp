#include "TavrinCore/mapping/RemoteCommands.h"

#include <charconv>
#include <filesystem>

#include "TavrinCore/commands/PerformanceLock.h"
#include "TavrinCore/mapping/MappingResolution.h"
#include "TavrinCore/mapping/Texts.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {

namespace RemoteCommands {

const std::unordered_set<CommandID>& refused() {
  static const std::unordered_set<CommandID> set{"view.performance", "transport.go-to-position"};
  return set;
}

bool allows(const CommandID& id, PerformanceKeys keys) {
  return PerformanceLock::allows(id, keys) && id.rawValue.rfind("app.", 0) != 0 &&
         !refused().count(id);
}

CommandInvocation command(const RemoteAction& a) {
  using K = RemoteAction::Kind;
  auto withInt = [](const char* id, int64_t n) {
    return CommandInvocation(id, CommandArgument::ofInt(n));
  };
  switch (a.kind) {
    case K::selectSong:
      return withInt("setlist.select", a.number);
    case K::goToBar:
      return withInt("transport.go-to-bar", a.number);
    case K::click:
      return CommandInvocation(a.flag ? "mode.click-on" : "mode.click-off");
    case K::jumpToPart:
      return withInt("part.jump", a.number);
    case K::vamp:
      return CommandInvocation(a.flag ? "mode.vamp-on" : "mode.vamp-off");
    case K::vampCount:
      return withInt("mode.vamp-count", a.count.value_or(0));
    case K::command:
      return a.count ? withInt(a.id.c_str(), *a.count) : CommandInvocation(a.id);
    case K::play:
      return CommandInvocation("transport.play");
    case K::stop:
      return CommandInvocation("transport.stop");
    case K::toggle:
      return CommandInvocation("transport.toggle-play");
    case K::top:
      return CommandInvocation("transport.top");
    case K::nextSong:
      return CommandInvocation("setlist.next");
    case K::previousSong:
      return CommandInvocation("setlist.previous");
    case K::panic:
      return CommandInvocation("transport.panic");
    case K::cancelJump:
      return CommandInvocation("transport.cancel-jump");
    case K::midiPanic:
      return CommandInvocation("transport.midi-panic");
    case K::nextPart:
      return CommandInvocation("part.next");
    case K::previousPart:
      return CommandInvocation("part.previous");
    case K::vampToggle:
      return CommandInvocation("mode.vamp");
  }
  return CommandInvocation("transport.play");
}

std::optional<CommandInvocation> invocation(const RemoteAction& a, const CommandTable& table) {
  if (a.kind != RemoteAction::Kind::command) return command(a);
  const CommandID id(a.id);
  const Command* c = table[id];
  if (!c || MappingResolution::reserved().count(id) || !allows(id)) return std::nullopt;
  if (c->argument == ArgumentKind::int_) {
    if (!a.count) return std::nullopt;
    return CommandInvocation(id, CommandArgument::ofInt(*a.count));
  }
  if (c->argument) return std::nullopt;
  // 0 is what a remote control sends on release.
  if (a.count && *a.count == 0) return std::nullopt;
  return CommandInvocation(id);
}

bool perform(CommandDispatcher& dispatcher, const RemoteAction& action,
             const std::function<void(const RemoteAction&)>& engine) {
  if (action.kind != RemoteAction::Kind::command) {
    engine(action);
    return true;
  }
  auto inv = invocation(action, dispatcher.table());
  if (!inv) return false;
  // A remote command must not cut into a command a MIDI control is running.
  if (dispatcher.activeRoute() == CommandDispatcher::Route::midi) return false;
  return dispatcher.perform(*inv, CommandDispatcher::Route::midi);
}

}  // namespace RemoteCommands

std::string FinderTarget::spelling() const {
  switch (kind) {
    case Kind::songFile:
      return "song:" + path;
    case Kind::entryFolder:
      return "entry:" + std::to_string(index);
    case Kind::songFolder:
      return "folder";
  }
  return "folder";
}

std::optional<FinderTarget> FinderTarget::fromSpelling(std::string_view text) {
  if (text == "folder") return songFolder();
  if (text.rfind("song:", 0) == 0) {
    if (text.size() <= 5) return std::nullopt;
    return songFile(std::string(text.substr(5)));
  }
  if (text.rfind("entry:", 0) == 0) {
    std::string_view digits = text.substr(6);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
      if (c < '0' || c > '9') return std::nullopt;
    int64_t index = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return entryFolder(index);
  }
  return std::nullopt;
}

std::string FinderTarget::menuTitle(const std::optional<std::string>& path) {
  namespace T = texts::mapping;
  if (!path) return T::kShowNoFile;
  return T::kShowFileStart + std::filesystem::path(*path).filename().string() + T::kShowFileEnd;
}

std::optional<std::string> FinderTarget::audioPath(const Track& track,
                                                   const std::optional<Uuid>& region) {
  if (region) {
    for (const auto& r : track.regions)
      if (r.id == *region && r.file) return r.file->path;
  }
  if (!track.audio.path.empty()) return track.audio.path;
  return std::nullopt;
}

std::optional<std::filesystem::path> FinderTarget::url(
    const std::optional<std::filesystem::path>& songFolder,
    const std::optional<std::filesystem::path>& setlistFile,
    const std::vector<SetlistEntry>& entries) const {
  namespace fs = std::filesystem;
  switch (kind) {
    case Kind::songFile: {
      if (!path.empty() && path.front() == '/') return fs::path(path);
      if (!songFolder) return std::nullopt;
      // Only a lexical check: the file manager reveals, it never writes.
      for (const auto& part : fs::path(path).lexically_normal())
        if (part == "..") return std::nullopt;
      return *songFolder / path;
    }
    case Kind::entryFolder: {
      if (!setlistFile || index < 0 || static_cast<size_t>(index) >= entries.size())
        return std::nullopt;
      const std::string& entryPath = entries[static_cast<size_t>(index)].path;
      const fs::path location = !entryPath.empty() && entryPath.front() == '/'
                                    ? fs::path(entryPath)
                                    : setlistFile->parent_path() / entryPath;
      if (SongFile::isSongFile(location)) return location.parent_path();
      return location;
    }
    case Kind::songFolder:
      return songFolder;
  }
  return std::nullopt;
}

}  // namespace tavrin
