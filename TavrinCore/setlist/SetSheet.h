#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/TimeZone.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/setlist/SetSheetOptions.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// One row of the printed running order.
struct SetSheetSong {
  int64_t number = 0;  // from 1
  std::string title;
  std::string key;
  std::string tempo;
  std::string signature;
  double seconds = 0;
  std::string parts;
  std::string end;
  std::vector<std::string> notes;
  // How far this song runs into the next one in a crossfade.
  double overlapSeconds = 0;

  std::string lengthText() const;

  bool operator==(const SetSheetSong&) const = default;
};

// The printed running order of a show, as data for whoever draws it. Building
// reads its arguments only.
struct SetSheet {
  std::string showName;
  std::string dateText;
  std::vector<SetSheetSong> songs;
  SetSheetOptions options;

  static constexpr size_t songsPerPage = 20;

  bool operator==(const SetSheet&) const = default;

  // `songs[i]` is entry i's song (null: none), `lengths[i]` the length to
  // print for it; both may be shorter than the setlist. The date is written
  // in English ("May 1, 2024") in the calendar's zone, whatever the locale,
  // so a sheet printed on any machine reads the same to the crew.
  static SetSheet make(const Setlist& setlist, const std::vector<const Song*>& songs,
                       const std::vector<std::optional<double>>& lengths, std::time_t date,
                       const TimeZone& calendar, const std::optional<SetSheetOptions>& options);

  std::vector<std::vector<SetSheetSong>> pages() const;
  double totalSeconds() const;
  std::string totalText() const { return clock(totalSeconds()); }

  // "4:05" below an hour, "1:02:03" from an hour on; negative and non-numbers
  // count 0, halves round away from zero.
  static std::string clock(double seconds);
  // "May 1, 2024"; empty when the moment has no date in the calendar.
  static std::string longDate(std::time_t date, const TimeZone& calendar);

  static std::string tempoText(const std::vector<TempoEvent>& events);
  static std::string meterText(const std::vector<MeterEvent>& events);
  static std::string partsText(const Song& song);
  static std::string tempoNumber(double bpm);
  static std::string partLabel(const SongPart& part, const TempoMap& tempoMap);
  static std::string entryLabel(const Uuid& id, const Setlist& setlist);
  static std::string endText(size_t index, const Setlist& setlist,
                             const std::vector<const Song*>& songs);
  static std::vector<std::string> noteLines(const SetlistEntry& entry,
                                            const std::vector<Player>& players);
  // The song's length as heard: its listed length under its warp.
  static double playedSeconds(const Song& song);
  // How far entry i's song overlaps the next one; 0 without a crossfade
  // into another entry.
  static double overlapSeconds(size_t index, const Setlist& setlist, const Song& song);
};

}  // namespace tavrin

template <>
struct std::hash<tavrin::SetSheetSong> {
  size_t operator()(const tavrin::SetSheetSong& s) const noexcept;
};

template <>
struct std::hash<tavrin::SetSheet> {
  size_t operator()(const tavrin::SetSheet& s) const noexcept;
};
