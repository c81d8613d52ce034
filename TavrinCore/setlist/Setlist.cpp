#include "TavrinCore/setlist/Setlist.h"

#include <algorithm>

#include <fmt/format.h>

#include "TavrinCore/midi/Texts.h"
#include "TavrinCore/platform/JsonRaw.h"
#include "TavrinCore/platform/JsonUuid.h"
#include "TavrinCore/platform/SystemLog.h"
#include "TavrinCore/setlist/Texts.h"

namespace tavrin {

namespace T = texts::setlist;

Setlist::UnsupportedSchema::UnsupportedSchema(int64_t foundVersion)
    : Error(fmt::format(fmt::runtime(T::kUnsupportedSchema), foundVersion, currentSchemaVersion)),
      found(foundVersion) {}

std::optional<size_t> Setlist::indexOf(const Uuid& entry) const {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].id == entry) return i;
  return std::nullopt;
}

const Player* Setlist::player(const Uuid& id) const {
  for (const auto& p : players)
    if (p.id == id) return &p;
  return nullptr;
}

std::optional<size_t> Setlist::indexOfPlayer(const Uuid& id) const {
  for (size_t i = 0; i < players.size(); ++i)
    if (players[i].id == id) return i;
  return std::nullopt;
}

std::optional<size_t> Setlist::chainTarget(int64_t i) const {
  if (i < 0 || i >= static_cast<int64_t>(entries.size())) return std::nullopt;
  const auto index = static_cast<size_t>(i);
  const SetlistEntry& entry = entries[index];
  if (entry.atEnd.kind == SongEnd::Kind::continueInto) {
    auto target = indexOf(entry.atEnd.target);
    // A song never chains into itself, not even through a second entry of
    // the same folder: that would loop the song forever.
    if (!target || *target == index || entries[*target].path == entry.path) return std::nullopt;
    return target;
  }
  if (entry.atEnd.kind == SongEnd::Kind::continueIntoNext) {
    if (index + 1 < entries.size()) return index + 1;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<CrossfadeLength> Setlist::launchCrossfade() const {
  if (!liveCrossfade) return std::nullopt;
  return CrossfadeLength::bars(liveCrossfadeBars.value_or(liveCrossfadeDefaultBars));
}

std::string Setlist::entryPath(const Path& folder, const Path& showFolder) {
  auto standard = [](const Path& p) {
    std::string s = std::filesystem::absolute(p).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  const std::string f = standard(folder);
  const std::string show = standard(showFolder);
  const std::string prefix = show == "/" ? show : show + "/";
  if (f.size() > prefix.size() && f.compare(0, prefix.size(), prefix) == 0)
    return f.substr(prefix.size());
  return f;
}

std::vector<SetlistEntry> Setlist::insertEntries(const std::vector<Path>& folders,
                                                 const Path& showFolder, int64_t index) {
  std::vector<SetlistEntry> added;
  for (const auto& folder : folders)
    added.push_back(
        SetlistEntry::entry(folder, showFolder, defaultAtEnd.value_or(SongEnd::stop())));
  const int64_t at = std::clamp<int64_t>(index, 0, static_cast<int64_t>(entries.size()));
  entries.insert(entries.begin() + at, added.begin(), added.end());
  return added;
}

namespace {

// Keys added after the first schema: a value this build cannot read falls
// back to the default and the rest of the show still opens.
template <class F>
void forgiving(F read) {
  try {
    read();
  } catch (const Error&) {
    // the field keeps its default, without a message
  } catch (const nlohmann::json::exception&) {
    // the same for a value of a type nlohmann itself refuses
  }
}

}  // namespace

Setlist Setlist::decode(const json::Reader& r) {
  r.expectObject();
  const int64_t version = r.optInteger("schemaVersion").value_or(currentSchemaVersion);
  if (version > currentSchemaVersion) throw UnsupportedSchema(version);

  Setlist s{.id = json::readId(r)};
  s.name = r.optString("name").value_or(T::kDefaultSetlistName);
  if (auto list = r.optArray("entries"))
    for (const auto& item : *list) s.entries.push_back(SetlistEntry::decode(item));
  if (auto end = r.find("defaultAtEnd")) s.defaultAtEnd = SongEnd::decode(*end);
  if (auto bars = r.optInteger("countInBetweenBars"))
    s.countInBetweenBars = std::max<int64_t>(*bars, 0);
  if (auto list = r.optArray("players"))
    for (const auto& item : *list) s.players.push_back(Player::decode(item));
  if (auto rig = r.find("rig")) s.rig = SetlistRig::decode(*rig);
  if (auto mapping = r.find("mapping")) {
    s.mapping = MappingLayer::decode(*mapping);
    // One bad entry must not keep the band from opening its show: it is kept
    // as read and left out, and named here once.
    if (auto bad = s.mapping.unreadableEntries(); !bad.empty()) {
      std::string line = texts::midi::kUnreadableEntriesStart;
      for (size_t i = 0; i < bad.size(); ++i) line += (i ? "; " : "") + bad[i];
      systemLog(line);
    }
  }
  if (auto list = r.optArray("messagePresets")) {
    s.messagePresets.emplace();
    for (const auto& item : *list) s.messagePresets->push_back(item.asString());
  }
  if (auto minute = r.optInteger("curfewMinute"))
    if (*minute >= 0 && *minute <= 1439) s.curfewMinute = *minute;

  forgiving([&] { s.liveCrossfade = r.lenientBoolean("liveCrossfade").value_or(false); });
  forgiving([&] {
    if (auto bars = r.lenientInteger("liveCrossfadeBars"))
      s.liveCrossfadeBars = std::clamp<int64_t>(*bars, 1, 64);
  });
  forgiving([&] {
    if (auto bars = r.lenientInteger("backToTempoBars"))
      s.backToTempoBars = std::clamp<int64_t>(*bars, 1, 64);
  });
  forgiving([&] {
    if (auto options = r.find("setSheetOptions"))
      s.setSheetOptions = SetSheetOptions::decode(*options);
  });
  forgiving([&] {
    // A plan that is no object is left out; its fields never fail.
    if (auto plan = r.find("timecode"); plan && plan->isObject())
      s.timecode = TimecodePlan::decode(*plan);
  });
  forgiving([&] {
    auto list = r.find("performanceCells");
    if (!list || !list->isArray()) return;
    std::vector<PerformanceCell> cells;
    for (const auto& item : list->asArray()) {
      if (auto cell = performanceCell(item.asString())) cells.push_back(*cell);
    }
    s.performanceCells = std::move(cells);
  });
  forgiving([&] {
    auto list = r.find("layouts");
    if (!list || !list->isArray()) return;
    for (const auto& item : list->asArray()) {
      try {
        s.layouts.stored.push_back(WindowLayout::decode(item));
      } catch (const Error&) {
        // one layout this build cannot read is dropped, the others are kept
      }
    }
  });
  forgiving([&] { s.layouts.current = r.lenientString("currentLayout"); });
  forgiving([&] {
    if (auto defaults = r.find("scoreDefaults")) s.scoreDefaults = json::keptObject(*defaults);
  });
  return s;
}

json::Value Setlist::encode() const {
  json::Value v = json::Value::object();
  v["schemaVersion"] = currentSchemaVersion;
  v["id"] = id.string();
  v["name"] = name;
  json::Value list = json::Value::array();
  for (const auto& e : entries) list.push_back(e.encode());
  v["entries"] = std::move(list);
  if (defaultAtEnd) v["defaultAtEnd"] = defaultAtEnd->encode();
  if (countInBetweenBars) v["countInBetweenBars"] = *countInBetweenBars;
  if (!players.empty()) {
    json::Value p = json::Value::array();
    for (const auto& player : players) p.push_back(player.encode());
    v["players"] = std::move(p);
  }
  if (rig) v["rig"] = rig->encode();
  if (!mapping.isEmpty()) v["mapping"] = mapping.encode();
  if (messagePresets) v["messagePresets"] = *messagePresets;
  if (curfewMinute) v["curfewMinute"] = *curfewMinute;
  if (setSheetOptions && !setSheetOptions->isStandard())
    v["setSheetOptions"] = setSheetOptions->encode();
  if (timecode) v["timecode"] = timecode->encode();
  if (performanceCells) {
    json::Value cells = json::Value::array();
    for (auto cell : *performanceCells) cells.push_back(performanceCellName(cell));
    v["performanceCells"] = std::move(cells);
  }
  if (liveCrossfade) v["liveCrossfade"] = true;
  if (liveCrossfadeBars) v["liveCrossfadeBars"] = *liveCrossfadeBars;
  if (backToTempoBars) v["backToTempoBars"] = *backToTempoBars;
  if (!layouts.stored.empty()) {
    json::Value l = json::Value::array();
    for (const auto& layout : layouts.stored) l.push_back(layout.encode());
    v["layouts"] = std::move(l);
  }
  if (layouts.current) v["currentLayout"] = *layouts.current;
  if (scoreDefaults) v["scoreDefaults"] = json::keptValue(*scoreDefaults);
  return v;
}

}  // namespace tavrin
