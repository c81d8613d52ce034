#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/midi/MappingLayer.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/players/PerformanceCell.h"
#include "TavrinCore/players/Player.h"
#include "TavrinCore/setlist/SetSheetOptions.h"
#include "TavrinCore/setlist/SetlistEntry.h"
#include "TavrinCore/setlist/SetlistRig.h"
#include "TavrinCore/setlist/ShowLayouts.h"
#include "TavrinCore/setlist/SongEnd.h"
#include "TavrinCore/sync/TimecodePlan.h"
#include "TavrinCore/timebase/CrossfadeLength.h"

namespace tavrin {

// The show document: the songs in play order and the settings that belong to
// the show rather than to this computer or to one song.
struct Setlist {
  Uuid id = Uuid::random();
  std::string name = "Setlist";
  std::vector<SetlistEntry> entries{};
  std::optional<SongEnd> defaultAtEnd{};
  std::optional<int64_t> countInBetweenBars{};
  std::vector<Player> players{};
  std::optional<SetlistRig> rig{};
  MappingLayer mapping{};
  std::optional<std::vector<std::string>> messagePresets{};
  std::optional<int64_t> curfewMinute{};  // minute of the day, 0 to 1439
  std::optional<SetSheetOptions> setSheetOptions{};
  // How the songs get their timecode; absent: each song keeps its own.
  std::optional<TimecodePlan> timecode{};
  std::optional<std::vector<PerformanceCell>> performanceCells{};
  bool liveCrossfade = false;
  std::optional<int64_t> liveCrossfadeBars{};  // 1 to 64
  std::optional<int64_t> backToTempoBars{};    // 1 to 64
  ShowLayouts layouts{};                       // never part of equality
  // The score display defaults, kept as read.
  std::optional<json::Value> scoreDefaults{};

  bool operator==(const Setlist&) const = default;

  static constexpr int64_t currentSchemaVersion = 1;
  static constexpr int64_t liveCrossfadeDefaultBars = 4;
  static constexpr int64_t backToTempoDefaultBars = 8;

  // A show file from a newer build.
  class UnsupportedSchema : public Error {
   public:
    explicit UnsupportedSchema(int64_t found);
    int64_t found;
  };

  std::optional<size_t> indexOf(const Uuid& entry) const;
  const Player* player(const Uuid& id) const;
  std::optional<size_t> indexOfPlayer(const Uuid& id) const;
  // The entry that entry i continues into at its song end.
  std::optional<size_t> chainTarget(int64_t i) const;
  std::optional<CrossfadeLength> launchCrossfade() const;

  using Path = std::filesystem::path;
  // The path an entry stores for a song folder: below the show folder when it
  // lies inside it, else the folder's absolute path.
  static std::string entryPath(const Path& folder, const Path& showFolder);
  std::vector<SetlistEntry> insertEntries(const std::vector<Path>& folders, const Path& showFolder,
                                          int64_t index);

  static Setlist decode(const json::Reader& reader);
  json::Value encode() const;
};

}  // namespace tavrin
