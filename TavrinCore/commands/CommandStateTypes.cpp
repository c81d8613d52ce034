#include "TavrinCore/commands/CommandStateTypes.h"

#include <array>

#include "TavrinCore/platform/AppName.h"

namespace tavrin {

namespace Panes {
const std::vector<ListPane>& listPanes() {
  static const std::vector<ListPane> all{ListPane::tempo,   ListPane::parts,  ListPane::actions,
                                         ListPane::chords,  ListPane::lyrics, ListPane::scores,
                                         ListPane::players, ListPane::library};
  return all;
}
const std::vector<InspectorSection>& inspectorSections() {
  static const std::vector<InspectorSection> all{InspectorSection::setlist, InspectorSection::song,
                                                 InspectorSection::track, InspectorSection::region};
  return all;
}
const std::vector<BottomPane>& bottomPanes() {
  static const std::vector<BottomPane> all{BottomPane::mixer, BottomPane::score, BottomPane::stage};
  return all;
}
const char* name(ListPane p) {
  static constexpr std::array<const char*, 8> names{"tempo",  "parts",  "actions", "chords",
                                                    "lyrics", "scores", "players", "library"};
  return names[static_cast<size_t>(p)];
}
const char* title(ListPane p) {
  static constexpr std::array<const char*, 8> titles{"Tempo",  "Parts",  "Actions", "Chords",
                                                     "Lyrics", "Scores", "Band",    "Library"};
  return titles[static_cast<size_t>(p)];
}
const char* name(InspectorSection s) {
  static constexpr std::array<const char*, 4> names{"setlist", "song", "track", "region"};
  return names[static_cast<size_t>(s)];
}
const char* name(BottomPane p) {
  static constexpr std::array<const char*, 3> names{"mixer", "score", "stage"};
  return names[static_cast<size_t>(p)];
}
const char* title(BottomPane p) {
  switch (p) {
    case BottomPane::mixer:
      return "Mixer";
    case BottomPane::score:
      return "Score";
    case BottomPane::stage:
      return AppWords::screens;
  }
  return "";
}
const char* title(PaneColumn c) {
  static constexpr std::array<const char*, 3> titles{"Inspectors", "Lists", "Bottom Pane"};
  return titles[static_cast<size_t>(c)];
}
std::string commandID(ListPane p) {
  return std::string("view.list-") + name(p);
}
std::string commandID(InspectorSection s) {
  return std::string("view.inspector-") + name(s);
}
}  // namespace Panes

namespace EditorSnaps {
const std::vector<EditorSnap>& allCases() {
  static const std::vector<EditorSnap> all{
      EditorSnap::smart,        EditorSnap::off,    EditorSnap::bar,
      EditorSnap::beat,         EditorSnap::eighth, EditorSnap::sixteenth,
      EditorSnap::thirtySecond, EditorSnap::second, EditorSnap::frame};
  return all;
}
const char* rawValue(EditorSnap s) {
  static constexpr std::array<const char*, 9> raw{
      "smart", "off", "bar", "beat", "eighth", "sixteenth", "thirtySecond", "second", "frame"};
  return raw[static_cast<size_t>(s)];
}
const char* label(EditorSnap s) {
  static constexpr std::array<const char*, 9> labels{"Smart", "Off",  "Bar",     "Beat",  "1/8",
                                                     "1/16",  "1/32", "Seconds", "Frames"};
  return labels[static_cast<size_t>(s)];
}
}  // namespace EditorSnaps

namespace DisplayThemes {
const std::vector<DisplayTheme>& allCases() {
  static const std::vector<DisplayTheme> all(displayTheme::allCases.begin(),
                                             displayTheme::allCases.end());
  return all;
}
const char* rawValue(DisplayTheme t) {
  return displayTheme::rawValue(t);
}
const char* label(DisplayTheme t) {
  return displayTheme::title(t);
}
DisplayTheme fromStored(const std::optional<std::string>& stored) {
  return displayTheme::named(stored.value_or(""));
}
}  // namespace DisplayThemes

PerformanceKeys performanceKeysFromStored(const std::optional<std::string>& stored) {
  return stored == "transportOnly" ? PerformanceKeys::transportOnly : PerformanceKeys::all;
}

namespace ChaseSources {
const std::vector<ChaseSource>& allCases() {
  static const std::vector<ChaseSource> all(kAllChaseSources.begin(), kAllChaseSources.end());
  return all;
}
const char* rawValue(ChaseSource s) {
  return tavrin::rawValue(s);
}
}  // namespace ChaseSources

const std::vector<std::pair<std::string, std::string>>& RetiredTool::commands() {
  static const std::vector<std::pair<std::string, std::string>> all = [] {
    static constexpr std::array<std::pair<const char*, const char*>, 11> tools{{
        {"pointer", "Pointer"},
        {"scissors", "Scissors"},
        {"join", "Join"},
        {"pencil", "Pencil"},
        {"eraser", "Eraser"},
        {"fade", "Fade"},
        {"gain", "Gain"},
        {"zoom", "Zoom"},
        {"marquee", "Marquee"},
        {"text", "Text"},
        {"mute", "Mute"},
    }};
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [id, title] : tools) out.emplace_back(std::string("tool.") + id, title);
    // Ctrl stands where the other system has its command key.
    for (const auto& [id, title] : tools) {
      out.emplace_back(std::string("tool.command-") + id, std::string("Ctrl-click ") + title);
    }
    out.emplace_back("tool.show-tool-menu", "Show Tool Menu");
    out.emplace_back("tool.show-command-tool-menu", "Show Ctrl-click Tool Menu");
    return out;
  }();
  return all;
}

const std::vector<std::string>& ShippedLayouts::names() {
  static const std::vector<std::string> all{"Show", "DJ", "Edit"};
  return all;
}
bool ShippedLayouts::isShipped(std::string_view name) {
  for (const auto& n : names()) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace tavrin
