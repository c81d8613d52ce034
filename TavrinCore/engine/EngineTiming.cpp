// Tap tempo.
#include "TavrinCore/engine/EngineTiming.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/song/SongFile.h"
#include "TavrinCore/song/SongLength.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

bool EngineTiming::songHasAudio() const {
  return context_.current && context_.current->longestFrames >= 1;
}

EngineTiming::TapOutcome EngineTiming::tapTempo(double atSeconds) {
  TapOutcome outcome = tapOutcome(atSeconds);
  publishTapFeedback(outcome);
  return outcome;
}

EngineTiming::TapOutcome EngineTiming::tapOutcome(double atSeconds) {
  if (!context_.current) {
    tapper_.reset();
    return TapRefused{texts::engine::kNoSong};
  }
  if (songHasAudio()) {
    tapper_.reset();
    return TapRefused{texts::engine::kTapRefusedAudio};
  }
  if (engine_.transport().isCountingIn()) {
    tapper_.reset();
    return TapRefused{texts::engine::kTapRefusedCountIn};
  }
  const std::optional<double> tapped = tapper_.tap(atSeconds);
  if (!tapped) return TapCounting{static_cast<int64_t>(tapper_.taps.size())};
  const double bpm = *tapped;

  const TempoMap& written = state_.song.tempoMap;
  const WarpTime warp = context_.current->song.playedTime();
  const double rate = state_.outputSampleRate;
  const double frame = static_cast<double>(engine_.transport().currentSongFrame());
  const double ratio = warp.ratioAtRecorded(warp.recorded(frame / std::max(rate, 1.0)));
  const double mapBpm = ratio > 0 ? bpm / ratio : bpm;

  const TransportStatus status = context_.renderer->readStatus();
  if (!status.isPlaying) {
    auto map = TapTempo::map(written, mapBpm);
    if (!map) return TapRefused{texts::engine::kTapRefusedMap};
    return TapTempoFound{bpm, std::nullopt, std::move(*map)};
  }
  const int64_t lead = 2 * std::max<int64_t>(status.lastRenderFrames, 1) +
                       static_cast<int64_t>(std::floor(rate * 0.05));
  const TempoMap played = context_.current->song.tempoMap.played(warp);
  const int64_t tick = played.tickAtSeconds((frame + static_cast<double>(lead)) / rate);
  const int64_t barLine = TapTempo::barLine(tick, written);
  auto map = TapTempo::mapFrom(written, mapBpm, barLine);
  if (!map) return TapRefused{texts::engine::kTapRefusedMap};
  return TapTempoFound{bpm, written.position(barLine).bar, std::move(*map)};
}

void EngineTiming::publishTapFeedback(const TapOutcome& outcome) {
  const int64_t serial = ++tapFeedbackSerial_;
  if (std::holds_alternative<TapRefused>(outcome)) {
    tapFeedback_.reset();
    return;
  }
  if (const auto* found = std::get_if<TapTempoFound>(&outcome))
    tapFeedback_ = TapFeedback{static_cast<int64_t>(tapper_.taps.size()), found->bpm, true};
  else
    tapFeedback_ = TapFeedback{std::get<TapCounting>(outcome).taps, std::nullopt, true};

  std::weak_ptr<MultitrackEngine> weak = engine_.weak_from_this();
  context_.queue.after(tapFlashSeconds, [weak, serial] {
    auto engine = weak.lock();
    if (!engine) return;
    EngineTiming& timing = engine->timing();
    if (timing.tapFeedbackSerial_ == serial && timing.tapFeedback_)
      timing.tapFeedback_->flash = false;
  });
  context_.queue.after(tapFeedbackSeconds, [weak, serial] {
    auto engine = weak.lock();
    if (!engine) return;
    EngineTiming& timing = engine->timing();
    if (timing.tapFeedbackSerial_ == serial) timing.tapFeedback_.reset();
  });
}

namespace {

std::vector<std::string> scoreNames(const Song& song) {
  std::vector<std::string> names;
  for (const auto& lane : song.scoreLanes) {
    if (!lane.is_object()) continue;
    const auto name = lane.find("name");
    if (name != lane.end() && name->is_string()) names.push_back(name->get<std::string>());
  }
  return names;
}

}  // namespace

std::vector<TimecodeDomain> EngineTiming::timecodePlanDomains() {
  const auto& setlist = state_.setlist;
  if (!setlist || !setlist->timecode || setlist->timecode->mode == TimecodePlan::Mode::perSong)
    return {};
  // Owners that replace the setlist without marking the plan are caught by
  // comparing it with the one the domains were made for.
  if (!state_.timecodePlanDirty && state_.planDomains.size() == setlist->entries.size() &&
      planSetlist_ == setlist)
    return state_.planDomains;
  state_.planDomains = setlist->timecode->domains(timecodePlanFacts(*setlist));
  planSetlist_ = setlist;
  state_.timecodePlanDirty = false;
  return state_.planDomains;
}

std::vector<TimecodePlan::SongFacts> EngineTiming::timecodePlanFacts(const Setlist& setlist) {
  std::vector<TimecodePlan::SongFacts> facts(setlist.entries.size());
  const auto folder = showFolder();
  if (!folder) return facts;
  for (size_t i = 0; i < setlist.entries.size(); ++i) {
    const SetlistEntry& entry = setlist.entries[i];
    if (auto found = planFacts(entry, static_cast<int64_t>(i), *folder)) {
      lastPlanFacts_[entry.id] = *found;
      facts[i] = std::move(*found);
    } else if (const auto last = lastPlanFacts_.find(entry.id); last != lastPlanFacts_.end()) {
      facts[i] = last->second;
    }
  }
  applyCrossfades(facts, setlist);
  return facts;
}

std::optional<TimecodePlan::SongFacts> EngineTiming::planFacts(
    const SetlistEntry& entry, int64_t index, const std::filesystem::path& showFolder) {
  const LoadedSong* current = context_.current.get();
  if (current && current->entryIndex && *current->entryIndex == index)
    return current->song.timecodeFacts();
  if (auto song = entrySongFromFile(entry, showFolder)) return song->timecodeFacts();
  return std::nullopt;
}

void EngineTiming::applyCrossfades(std::vector<TimecodePlan::SongFacts>& facts,
                                   const Setlist& setlist) {
  for (size_t i = 0; i < facts.size() && i < setlist.entries.size(); ++i) {
    const SetlistEntry& entry = setlist.entries[i];
    std::optional<CrossfadeLength> length = entry.crossfade;
    if (!length && entry.legacyCrossfadeSeconds.value_or(0) > 0)
      length = CrossfadeLength::bars(*entry.legacyCrossfadeSeconds, facts[i].playedMap,
                                     facts[i].seconds);
    if (!length || !setlist.chainTarget(static_cast<int64_t>(i))) continue;
    facts[i].overlapSeconds = std::clamp(facts[i].overlap(length), 0.0, facts[i].seconds);
  }
}

int64_t EngineTiming::playedEndFrame(const LoadedSong& loaded, double sampleRate) {
  const Song& song = loaded.song;
  if (!song.warp) return song.endFrame(sampleRate, loaded.longestFrames);
  return song.endFrame(song.tempoMap.played(song.playedTime()), sampleRate, loaded.longestFrames);
}

std::optional<std::filesystem::path> EngineTiming::showFolder() const {
  if (!state_.setlistURL) return std::nullopt;
  return state_.setlistURL->parent_path();
}

std::shared_ptr<const Song> EngineTiming::entrySongFromFile(
    const SetlistEntry& entry, const std::filesystem::path& showFolder) {
  const auto file = SongFile::songURL(entry.url(showFolder));
  if (!file) return nullptr;
  std::error_code error;
  FileFacts facts;
  facts.stamp = std::filesystem::last_write_time(*file, error);
  if (error) facts.stamp = std::filesystem::file_time_type::min();
  facts.size = std::filesystem::file_size(*file, error);
  if (error) facts.size = 0;
  const auto cached = songFactsCache_.find(*file);
  if (cached != songFactsCache_.end() && cached->second.stamp == facts.stamp &&
      cached->second.size == facts.size)
    return cached->second.song;
  try {
    facts.song = std::make_shared<const Song>(SongFile::load(*file));
  } catch (const std::exception&) {
    // An unreadable song counts as no names and 0 s until its file changes.
  }
  songFactsCache_[*file] = facts;
  return facts.song;
}

std::map<Uuid, EngineTiming::EntryFacts> EngineTiming::setTiming(const Setlist& setlist) {
  std::map<Uuid, EntryFacts> facts;
  const auto folder = showFolder();
  if (!folder) return facts;
  const LoadedSong* current = context_.current.get();
  const double rate = state_.outputSampleRate;
  const auto isCurrent = [&](size_t i) {
    return current && current->entryIndex && *current->entryIndex == static_cast<int64_t>(i);
  };
  const size_t count = setlist.entries.size();
  std::vector<std::shared_ptr<const Song>> songs(count);
  std::vector<std::optional<EntryFacts>> found(count);
  for (size_t i = 0; i < count; ++i) {
    EntryFacts entryFacts;
    if (isCurrent(i)) {
      entryFacts.names = scoreNames(current->song);
      if (rate > 0) entryFacts.seconds = static_cast<double>(playedEndFrame(*current, rate)) / rate;
    } else if (auto song = entrySongFromFile(setlist.entries[i], *folder)) {
      songs[i] = song;
      entryFacts.names = scoreNames(*song);
      entryFacts.seconds = SongLength::playedListedSeconds(*song);
    }
    if (!entryFacts.names.empty() || entryFacts.seconds > 0) found[i] = std::move(entryFacts);
  }

  std::vector<double> overlaps(count, 0.0);
  const bool crossfades =
      std::any_of(setlist.entries.begin(), setlist.entries.end(), [](const SetlistEntry& entry) {
        return entry.crossfade || entry.legacyCrossfadeSeconds.value_or(0) > 0;
      });
  for (size_t i = 0; crossfades && i < count; ++i) {
    const SetlistEntry& entry = setlist.entries[i];
    const bool fades = entry.crossfade || entry.legacyCrossfadeSeconds.value_or(0) > 0;
    if (!fades || !setlist.chainTarget(static_cast<int64_t>(i))) continue;
    const Song* song = isCurrent(i) ? &current->song : songs[i].get();
    if (!song) continue;
    EntryFacts entryFacts = found[i].value_or(EntryFacts{scoreNames(*song), 0});
    std::optional<CrossfadeLength> length = entry.crossfade;
    if (!length)
      length = CrossfadeLength::bars(*entry.legacyCrossfadeSeconds, song->tempoMap,
                                     SongLength::listedSeconds(*song));
    const double overlap =
        std::min(length ? song->crossfadeOverlap(length) : 0.0, entryFacts.seconds);
    overlaps[i] = std::max(overlap, 0.0);
    entryFacts.seconds -= overlaps[i];
    found[i] = std::move(entryFacts);
  }

  state_.setLengths.assign(count, 0.0);
  for (size_t i = 0; i < count; ++i) {
    if (!found[i]) continue;
    state_.setLengths[i] = found[i]->seconds;
    facts[setlist.entries[i].id] = *found[i];
  }
  state_.setOverlaps = std::move(overlaps);
  return facts;
}

std::optional<RigSetlistInfo> EngineTiming::rigSetlistInfo() {
  if (!state_.setlist) return std::nullopt;
  const Setlist setlist = *state_.setlist;
  std::map<Uuid, std::vector<std::string>> names;
  std::map<Uuid, double> lengths;
  for (const auto& [id, facts] : setTiming(setlist)) {
    names[id] = facts.names;
    lengths[id] = facts.seconds;
  }
  return RigSetlistInfo::from(setlist, 0, names, lengths);
}

double EngineTiming::laterSetSeconds(int64_t afterEntry) {
  if (!state_.setlist) return 0;
  if (state_.setLengths.size() != state_.setlist->entries.size()) setTiming(*state_.setlist);
  const auto& lengths = state_.setLengths;
  const auto& overlaps = state_.setOverlaps;
  const double overlap = afterEntry >= 0 && afterEntry < static_cast<int64_t>(overlaps.size())
                             ? overlaps[static_cast<size_t>(afterEntry)]
                             : 0.0;
  double sum = 0;
  const int64_t from = std::max<int64_t>(timemath::saturatingAdd(afterEntry, 1), 0);
  for (int64_t i = from; i < static_cast<int64_t>(lengths.size()); ++i)
    sum += std::max(lengths[static_cast<size_t>(i)], 0.0);
  return std::max(sum - overlap, 0.0);
}

}  // namespace tavrin
