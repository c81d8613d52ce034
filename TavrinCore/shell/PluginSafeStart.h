#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/PluginComponent.h"

namespace tavrin {

struct Song;
class UserDefaults;

// Notices that the last run ended while plug-ins rendered, so the next start
// can offer to open the show with every plug-in switched off. While the show
// runs, a small marker file in the data folder names the plug-ins rendering
// now; a normal quit and the termination signal remove it. A marker found at
// launch means the last run did not end normally.
//
// Main thread, except removeMarkerFile(), which the termination watch calls
// from its own thread.
class PluginSafeStart {
 public:
  static constexpr const char* markerName = "plugins-rendering.marker";
  static constexpr size_t recentLimit = 8;

  // marker: where the marker lives; nothing when there is no data folder
  // (then every marker operation does nothing and only the Shift question
  // remains).
  explicit PluginSafeStart(std::optional<std::filesystem::path> marker);
  // The marker in this computer's data folder, which is created when missing.
  static std::optional<std::filesystem::path> standardMarker();

  // The names the last run left, "(unknown)" for an empty marker, nothing
  // without a marker. A self-test run ($TAVRIN_SELFTEST "1") never asks.
  std::optional<std::string> lastRun(const std::optional<std::string>& selfTestVariable) const;

  // The marker's text for the song playing now: the plug-ins that render, by
  // display name, sorted, each once. A bypassed insert still counts (its
  // plug-in is loaded); one that failed to load does not; suspended plug-ins
  // render nothing.
  static std::string markerText(const Song& song, bool pluginsSuspended,
                                const std::map<Uuid, std::string>& pluginIssues);

  // After an engine change: touches the disk only when the text differs from
  // what this run last wrote (the engine publishes many times a second while
  // it plays). Writes the text, or removes the marker for an empty one.
  void refresh(const std::string& text);
  // Normal quit.
  void clearMarker();
  // Any thread: the termination signal's first step.
  void removeMarkerFile() const;
  // How often this run touched the disk (written or removed the marker).
  int64_t diskWrites() const { return diskWrites_; }
  const std::optional<std::filesystem::path>& marker() const { return marker_; }

  // The start-up question: with the names the last run left, or after Shift
  // (or --safe-start) with nothing.
  struct Question {
    std::string title;
    std::string informative;
    std::string loadButton;  // first: Return
    std::string dryButton;   // second: Escape
  };
  static Question question(const std::optional<std::string>& lastRun);
  // The engine-log line when the user starts without plug-ins.
  static std::string startedDryLine(const std::optional<std::string>& lastRun);

  // The plug-ins inserted last, newest first, at most eight, kept in the
  // settings as a JSON array ("recentPlugins"). A missing or damaged value
  // reads as an empty list.
  static std::vector<PluginComponent> recentPlugins(const UserDefaults& defaults);
  static void noteRecentPlugin(UserDefaults& defaults, const PluginComponent& component);

 private:
  std::optional<std::filesystem::path> marker_;
  std::string written_;
  int64_t diskWrites_ = 0;
};

}  // namespace tavrin
