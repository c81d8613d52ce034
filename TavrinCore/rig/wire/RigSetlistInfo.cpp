#include "TavrinCore/rig/wire/RigSetlistInfo.h"

#include <cmath>

#include "TavrinCore/platform/JsonUuid.h"
#include "TavrinCore/rig/wire/RigJson.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/setlist/SetlistEntry.h"

namespace tavrin {

std::string RigSetlistEntry::note(const std::optional<Uuid>& player) const {
  // One rule for the show's own entries and the screens' copies.
  SetlistEntry entry;
  entry.notes = notes;
  return entry.note(player);
}

RigSetlistEntry RigSetlistEntry::decode(const json::Reader& r) {
  r.expectObject();
  RigSetlistEntry e;
  e.id = json::uuid(r.at("id"));
  e.title = r.string("title");
  e.atEnd = SongEnd::decode(r.at("atEnd"));
  if (auto scores = r.optArray("scores"))
    for (const auto& s : *scores) e.scores.push_back(s.asString());
  const double seconds = r.optNumber("seconds").value_or(0);
  e.seconds = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  if (auto notes = r.optObject("notes"))
    for (const auto& [key, value] : notes->raw().items())
      e.notes[key] = json::Reader(value, notes->path() + "." + key).asString();
  return e;
}

json::Value RigSetlistEntry::encode() const {
  json::Value v = json::Value::object();
  v["id"] = id.string();
  v["title"] = title;
  v["atEnd"] = atEnd.wireValue().encode();
  if (!scores.empty()) v["scores"] = scores;
  if (seconds > 0) v["seconds"] = seconds;
  if (!notes.empty()) v["notes"] = notes;
  return v;
}

RigSetlistInfo RigSetlistInfo::from(const Setlist& setlist, uint32_t revision,
                                    const std::map<Uuid, std::vector<std::string>>& scoreNames,
                                    const std::map<Uuid, double>& lengths) {
  RigSetlistInfo info;
  info.name = setlist.name;
  info.revision = revision;
  info.players = setlist.players;
  info.curfewMinute = setlist.curfewMinute;
  for (const auto& entry : setlist.entries) {
    RigSetlistEntry e;
    e.id = entry.id;
    e.title = entry.title && !entry.title->empty() ? *entry.title : entry.defaultTitle();
    e.atEnd = entry.atEnd;
    if (auto it = scoreNames.find(entry.id); it != scoreNames.end()) e.scores = it->second;
    if (auto it = lengths.find(entry.id); it != lengths.end()) e.seconds = it->second;
    e.notes = entry.notes;
    info.entries.push_back(std::move(e));
  }
  return info;
}

RigSetlistInfo RigSetlistInfo::content() const {
  RigSetlistInfo c = *this;
  c.revision = 0;
  return c;
}

RigSetlistInfo RigSetlistInfo::decode(const json::Reader& r) {
  r.expectObject();
  RigSetlistInfo info;
  info.name = r.string("name");
  r.array("entries");  // required, even when empty
  info.entries = rigjson::listOf<RigSetlistEntry>(r, "entries");
  info.revision = rigjson::unsigned32(r, "revision");
  info.players = rigjson::listOf<Player>(r, "players");
  info.curfewMinute = r.optInteger("curfewMinute");
  return info;
}

json::Value RigSetlistInfo::encode() const {
  json::Value v = json::Value::object();
  v["name"] = name;
  v["entries"] = rigjson::encodeList(entries);
  v["revision"] = revision;
  v["players"] = rigjson::encodeList(players);
  if (curfewMinute) v["curfewMinute"] = *curfewMinute;
  return v;
}

}  // namespace tavrin
