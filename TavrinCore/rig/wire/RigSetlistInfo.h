#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/players/Player.h"
#include "TavrinCore/setlist/SongEnd.h"

namespace tavrin {

struct Setlist;

// One entry of the setlist as the band's screens show it: no song paths,
// crossfades or tempo settings.
struct RigSetlistEntry {
  Uuid id;
  std::string title;
  SongEnd atEnd = SongEnd::stop();
  std::vector<std::string> scores;
  double seconds = 0;  // the song's length; 0 when unknown
  // "" for everybody, else a player's id in upper-case text.
  std::map<std::string, std::string> notes;

  // The note to show a player: everybody's and the player's own, trimmed,
  // the non-empty ones joined with " · ".
  std::string note(const std::optional<Uuid>& player) const;

  // Song ends that point at another entry travel as their plain kind.
  static RigSetlistEntry decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const RigSetlistEntry&) const = default;
};

// The setlist as the band's screens receive it.
struct RigSetlistInfo {
  std::string name;
  std::vector<RigSetlistEntry> entries;  // in setlist order
  uint32_t revision = 0;                 // stamped by the rig server
  std::vector<Player> players;
  std::optional<int64_t> curfewMinute;  // minute of the day

  static RigSetlistInfo from(const Setlist& setlist, uint32_t revision,
                             const std::map<Uuid, std::vector<std::string>>& scoreNames,
                             const std::map<Uuid, double>& lengths);

  // The setlist without its revision, for comparing two by what they say.
  RigSetlistInfo content() const;

  static RigSetlistInfo decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const RigSetlistInfo&) const = default;
};

}  // namespace tavrin
