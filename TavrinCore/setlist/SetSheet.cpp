#include "TavrinCore/setlist/SetSheet.h"

#include <fmt/format.h>

#include <date/date.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <locale>
#include <map>
#include <set>

#include "TavrinCore/platform/Fnv1a64.h"
#include "TavrinCore/setlist/SongKeyLabel.h"
#include "TavrinCore/setlist/Texts.h"
#include "TavrinCore/setlist/Trim.h"
#include "TavrinCore/song/SongLength.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace T = texts::setlist;

namespace {

const Song* songAt(const std::vector<const Song*>& songs, size_t i) {
  return i < songs.size() ? songs[i] : nullptr;
}

std::string meterLabel(const Meter& m) {
  return fmt::format("{}/{}", m.numerator, m.denominator);
}

std::string playerName(const Player& player) {
  return json::Reader(player.fields).optString("name").value_or("");
}

}  // namespace

std::string SetSheetSong::lengthText() const {
  return SetSheet::clock(seconds);
}

SetSheet SetSheet::make(const Setlist& setlist, const std::vector<const Song*>& songs,
                        const std::vector<std::optional<double>>& lengths, std::time_t date,
                        const TimeZone& calendar, const std::optional<SetSheetOptions>& options) {
  SetSheet sheet;
  sheet.options = options                   ? *options
                  : setlist.setSheetOptions ? *setlist.setSheetOptions
                                            : SetSheetOptions::standard();
  sheet.songs.reserve(setlist.entries.size());
  for (size_t i = 0; i < setlist.entries.size(); ++i) {
    const SetlistEntry& entry = setlist.entries[i];
    SetSheetSong row;
    row.number = static_cast<int64_t>(i) + 1;
    row.title = entry.displayTitle();
    row.key = T::kNoKey;
    const std::optional<double> given = i < lengths.size() ? lengths[i] : std::nullopt;
    if (const Song* song = songAt(songs, i)) {
      row.key = keyLabel(*song);
      row.tempo = tempoText(song->tempoMap.tempoEvents());
      row.signature = meterText(song->tempoMap.meterEvents());
      row.parts = partsText(*song);
      row.seconds = given ? *given : playedSeconds(*song);
      row.overlapSeconds = overlapSeconds(i, setlist, *song);
    } else {
      row.seconds = given.value_or(0);
    }
    row.end = endText(i, setlist, songs);
    row.notes = noteLines(entry, setlist.players);
    sheet.songs.push_back(std::move(row));
  }
  sheet.showName = sheet.options.title.empty() ? setlist.name : sheet.options.title;
  sheet.dateText = sheet.options.date.empty() ? longDate(date, calendar) : sheet.options.date;
  return sheet;
}

std::vector<std::vector<SetSheetSong>> SetSheet::pages() const {
  std::vector<std::vector<SetSheetSong>> out;
  if (songs.empty()) {
    out.emplace_back();
    return out;
  }
  const size_t per = options.pagePerSong ? 1 : songsPerPage;
  for (size_t i = 0; i < songs.size(); i += per) {
    const size_t end = std::min(songs.size(), i + per);
    out.emplace_back(songs.begin() + static_cast<std::ptrdiff_t>(i),
                     songs.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

double SetSheet::totalSeconds() const {
  double total = 0;
  for (const auto& row : songs) {
    const double d = row.seconds - row.overlapSeconds;
    if (d > 0) total += d;  // false for NaN too
  }
  return total;
}

std::string SetSheet::clock(double seconds) {
  if (!(seconds > 0)) seconds = 0;
  const int64_t n = timemath::roundedInt64(seconds);
  if (n < 3600) return fmt::format("{}:{:02}", n / 60, n % 60);
  return fmt::format("{}:{:02}:{:02}", n / 3600, (n / 60) % 60, n % 60);
}

std::string SetSheet::longDate(std::time_t date, const TimeZone& calendar) {
  const std::optional<std::tm> fields = calendar.fields(date);
  if (!fields) return {};
  const date::year_month_day ymd{date::year{fields->tm_year + 1900},
                                 date::month{static_cast<unsigned>(fields->tm_mon + 1)},
                                 date::day{static_cast<unsigned>(fields->tm_mday)}};
  if (!ymd.ok()) return {};
  // The classic locale keeps the month's English name on any machine.
  const std::string month = date::format(std::locale::classic(), "%B", ymd);
  return fmt::format("{} {}, {}", month, static_cast<unsigned>(ymd.day()),
                     static_cast<int>(ymd.year()));
}

std::string SetSheet::tempoNumber(double bpm) {
  if (std::isfinite(bpm) && bpm == std::floor(bpm) && std::fabs(bpm) < 1e15)
    return fmt::format("{}", static_cast<int64_t>(bpm));
  return fmt::format("{:.1f}", bpm);
}

std::string SetSheet::tempoText(const std::vector<TempoEvent>& events) {
  if (events.empty()) return {};
  const double first = events.front().bpm;
  const TempoEvent& lastEvent = events.back();
  const double last =
      lastEvent.endBPM && lastEvent.rampEnd(std::nullopt) ? *lastEvent.endBPM : lastEvent.bpm;
  if (std::fabs(first - last) < 0.05) return tempoNumber(first);
  return tempoNumber(first) + T::kSheetArrow + tempoNumber(last);
}

std::string SetSheet::meterText(const std::vector<MeterEvent>& events) {
  if (events.empty()) return {};
  const Meter& first = events.front().meter;
  const Meter& last = events.back().meter;
  if (first.numerator == last.numerator && first.denominator == last.denominator)
    return meterLabel(first);
  return meterLabel(first) + T::kSheetArrow + meterLabel(last);
}

std::string SetSheet::partLabel(const SongPart& part, const TempoMap& tempoMap) {
  const int64_t startBar = tempoMap.position(part.startTick).bar;
  const int64_t lastTick = std::max(part.startTick, timemath::saturatingSub(part.endTick, 1));
  const int64_t lastBar = tempoMap.position(lastTick).bar;
  std::string label = fmt::format("{} {}", part.name, startBar);
  if (lastBar > startBar) label += fmt::format("{}{}", T::kSheetBarRange, lastBar);
  return label;
}

std::string SetSheet::partsText(const Song& song) {
  std::vector<SongPart> parts = song.parts;
  std::stable_sort(parts.begin(), parts.end(),
                   [](const SongPart& a, const SongPart& b) { return a.startTick < b.startTick; });
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += T::kSheetPartSeparator;
    text += partLabel(part, song.tempoMap);
  }
  return text;
}

std::string SetSheet::entryLabel(const Uuid& id, const Setlist& setlist) {
  const std::optional<size_t> i = setlist.indexOf(id);
  if (!i) return T::kSheetUnknownEntry;
  return fmt::format("{} {}", *i + 1, setlist.entries[*i].displayTitle());
}

std::string SetSheet::endText(size_t index, const Setlist& setlist,
                              const std::vector<const Song*>& songs) {
  const SetlistEntry& entry = setlist.entries.at(index);
  const SongEnd& end = entry.atEnd;
  std::string text;
  switch (end.kind) {
    case SongEnd::Kind::stopThenSong:
      return T::kSheetEndStopThenSong + entryLabel(end.target, setlist);
    case SongEnd::Kind::stop:
      return T::kSheetEndStop;
    case SongEnd::Kind::keepPlaying:
      return T::kSheetEndKeepPlaying;
    case SongEnd::Kind::stopHere:
      return T::kSheetEndStopHere;
    case SongEnd::Kind::continueInto:
      text = T::kSheetEndContinueInto + entryLabel(end.target, setlist);
      break;
    case SongEnd::Kind::continueIntoNext:
      text = T::kSheetEndContinueIntoNext;
      break;
  }
  if (const auto length = entry.crossfadeLength(songAt(songs, index)))
    return text + T::kSheetCrossfade + length->label();
  size_t next = index + 1;
  if (end.kind == SongEnd::Kind::continueInto) {
    if (const auto target = setlist.indexOf(end.target)) {
      if (*target == index) return text;
      next = *target;
    }
  }
  if (next >= setlist.entries.size()) return text;
  if (const Song* song = songAt(songs, next); song && song->countInBars >= 1)
    text += fmt::format("{}{}", T::kSheetCountIn, song->countInBars);
  return text;
}

std::vector<std::string> SetSheet::noteLines(const SetlistEntry& entry,
                                             const std::vector<Player>& players) {
  std::vector<std::string> lines;
  const auto add = [&lines](const std::string& prefix, const std::string& note) {
    const std::string trimmed = trimSpacesAndBreaks(note);
    if (!trimmed.empty()) lines.push_back(prefix + trimmed);
  };
  if (auto it = entry.notes.find(SetlistEntry::everyoneKey); it != entry.notes.end())
    add(T::kSheetEveryone, it->second);
  std::set<std::string> present;
  for (const auto& player : players) {
    const std::string key = player.id.string();
    present.insert(key);
    if (auto it = entry.notes.find(key); it != entry.notes.end())
      add(playerName(player) + T::kSheetNoteSeparator, it->second);
  }
  // The map keeps its keys in ascending order.
  for (const auto& [key, note] : entry.notes)
    if (!key.empty() && !present.count(key)) add(T::kSheetFormerPlayer, note);
  return lines;
}

double SetSheet::playedSeconds(const Song& song) {
  if (!song.warp) return SongLength::listedSeconds(song);
  const WarpTime played = song.playedTime();
  if (played.ramps.empty()) return SongLength::playedListedSeconds(song);
  const double listed = SongLength::listedSeconds(song);
  return played.played(listed) - played.played(0);
}

double SetSheet::overlapSeconds(size_t index, const Setlist& setlist, const Song& song) {
  const SetlistEntry& entry = setlist.entries.at(index);
  if (!entry.hasCrossfade()) return 0;
  if (!setlist.chainTarget(static_cast<int64_t>(index))) return 0;
  const auto length = entry.crossfadeLength(&song);
  if (!length) return 0;
  return song.crossfadeOverlap(length);
}

}  // namespace tavrin

namespace {

void hashDouble(tavrin::Fnv1a64& h, double d) {
  if (d == 0) d = 0;  // -0 equals 0
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  h.integer(bits);
}

void hashText(tavrin::Fnv1a64& h, const std::string& s) {
  h.integer(static_cast<uint64_t>(s.size())).text(s);
}

void hashRow(tavrin::Fnv1a64& h, const tavrin::SetSheetSong& s) {
  h.integer(s.number);
  hashText(h, s.title);
  hashText(h, s.key);
  hashText(h, s.tempo);
  hashText(h, s.signature);
  hashDouble(h, s.seconds);
  hashText(h, s.parts);
  hashText(h, s.end);
  h.integer(static_cast<uint64_t>(s.notes.size()));
  for (const auto& n : s.notes) hashText(h, n);
  hashDouble(h, s.overlapSeconds);
}

}  // namespace

size_t std::hash<tavrin::SetSheetSong>::operator()(const tavrin::SetSheetSong& s) const noexcept {
  tavrin::Fnv1a64 h;
  hashRow(h, s);
  return static_cast<size_t>(h.value());
}

size_t std::hash<tavrin::SetSheet>::operator()(const tavrin::SetSheet& s) const noexcept {
  tavrin::Fnv1a64 h;
  hashText(h, s.showName);
  hashText(h, s.dateText);
  h.integer(static_cast<uint64_t>(s.songs.size()));
  for (const auto& row : s.songs) hashRow(h, row);
  const tavrin::SetSheetOptions& o = s.options;
  h.integer(static_cast<uint64_t>(o.columns.size()));
  for (auto c : o.columns) h.byte(static_cast<uint8_t>(c));
  h.byte(static_cast<uint8_t>(o.textSize)).byte(o.pagePerSong ? 1 : 0);
  hashText(h, o.title);
  hashText(h, o.date);
  h.byte(o.paper ? static_cast<uint8_t>(1 + static_cast<int>(*o.paper)) : 0);
  h.byte(o.landscape ? 1 : 0);
  return static_cast<size_t>(h.value());
}
