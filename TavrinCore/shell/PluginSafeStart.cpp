#include "TavrinCore/shell/PluginSafeStart.h"

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "TavrinCore/platform/AppName.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/DataFolder.h"
#include "TavrinCore/platform/UserDefaults.h"
#include "TavrinCore/shell/Texts.h"
#include "TavrinCore/song/Song.h"

namespace tavrin {

namespace T = texts::shell;

namespace {

// A marker names a handful of plug-ins; anything larger is not ours.
constexpr uint64_t kMarkerCap = 64 * 1024;

std::string joinedNames(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += ", ";
    else
      out += c;
  }
  return out;
}

}  // namespace

PluginSafeStart::PluginSafeStart(std::optional<std::filesystem::path> marker)
    : marker_(std::move(marker)) {}

std::optional<std::filesystem::path> PluginSafeStart::standardMarker() {
  auto folder = applicationDataFolder();
  if (!folder) return std::nullopt;
  std::error_code ignored;  // a folder that cannot be made shows as no marker later
  std::filesystem::create_directories(*folder, ignored);
  return *folder / markerName;
}

std::optional<std::string> PluginSafeStart::lastRun(
    const std::optional<std::string>& selfTestVariable) const {
  if (!marker_) return std::nullopt;
  std::string text;
  try {
    text = readWholeFile(*marker_, kMarkerCap);
  } catch (const Error&) {
    return std::nullopt;  // no marker (or none readable) counts as a clean end
  }
  if (selfTestVariable == "1") return std::nullopt;
  if (text.empty()) return std::string(T::kUnknownPlugins);
  return text;
}

std::string PluginSafeStart::markerText(const Song& song, bool pluginsSuspended,
                                        const std::map<Uuid, std::string>& pluginIssues) {
  if (pluginsSuspended) return {};
  std::set<std::string> names;
  for (const auto& owned : song.allInserts()) {
    if (pluginIssues.count(owned.insert.id)) continue;
    names.insert(owned.insert.component.displayName());
  }
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += '\n';
    text += name;
  }
  return text;
}

void PluginSafeStart::refresh(const std::string& text) {
  if (!marker_ || text == written_) return;
  written_ = text;
  ++diskWrites_;
  // File errors are not reported: the marker is a hint for the next start,
  // and a show must not stop over it.
  if (!text.empty()) {
    try {
      writeFileAtomically(*marker_, text);
    } catch (const Error&) {
    }
  } else {
    removeMarkerFile();
  }
}

void PluginSafeStart::clearMarker() {
  removeMarkerFile();
  written_.clear();
}

void PluginSafeStart::removeMarkerFile() const {
  if (!marker_) return;
  std::error_code ignored;
  std::filesystem::remove(*marker_, ignored);
}

PluginSafeStart::Question PluginSafeStart::question(const std::optional<std::string>& lastRun) {
  Question q;
  if (lastRun) {
    q.title = fmt::format(fmt::runtime(T::kCrashTitle), AppName::mac);
    q.informative = fmt::format(fmt::runtime(T::kCrashInformative), joinedNames(*lastRun));
  } else {
    q.title = T::kShiftTitle;
    q.informative = fmt::format(fmt::runtime(T::kShiftInformative), AppName::mac);
  }
  q.loadButton = T::kLoadPlugins;
  q.dryButton = T::kStartDry;
  return q;
}

std::string PluginSafeStart::startedDryLine(const std::optional<std::string>& lastRun) {
  std::string line = T::kStartedDry;
  if (lastRun) line += fmt::format(fmt::runtime(T::kStartedDryNames), joinedNames(*lastRun));
  return line + T::kStartedDryTail;
}

std::vector<PluginComponent> PluginSafeStart::recentPlugins(const UserDefaults& defaults) {
  const auto stored = defaults.value("recentPlugins");
  if (!stored || !stored->is_array()) return {};
  std::vector<PluginComponent> list;
  try {
    for (const auto& entry : json::Reader(*stored, "recentPlugins").asArray())
      list.push_back(PluginComponent::decode(entry));
  } catch (const Error&) {
    return {};  // damaged: the next insert writes a fresh list
  }
  return list;
}

void PluginSafeStart::noteRecentPlugin(UserDefaults& defaults, const PluginComponent& component) {
  auto list = recentPlugins(defaults);
  std::erase_if(list, [&](const PluginComponent& p) { return p.sameUnit(component); });
  list.insert(list.begin(), component);
  if (list.size() > recentLimit) list.resize(recentLimit);
  json::Value array = json::Value::array();
  for (const auto& p : list) array.push_back(p.encode());
  try {
    defaults.set("recentPlugins", std::move(array));
  } catch (const Error&) {
    // Nothing stored when the list cannot be written; the menu keeps the old one.
  }
}

}  // namespace tavrin
