// What the band is told: stage messages, the spoken guide and the sound check.
#include "TavrinCore/engine/EngineStage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/guide/GuidePlan.h"
#include "TavrinCore/guide/GuideTables.h"
#include "TavrinCore/guide/SystemGuideSpeaker.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace {

std::optional<std::string> trimmedOrNone(std::string_view text) {
  const std::string_view t = text::trimmed(text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::string entryTitle(const SetlistEntry& entry) {
  if (entry.title && !entry.title->empty()) return *entry.title;
  return entry.defaultTitle();
}

}  // namespace

void EngineStage::start() {
  std::shared_ptr<GuideSpeaker> speaker = context_.options.guideSpeaker;
  if (!speaker) speaker = std::make_shared<SystemGuideSpeaker>();
  setGuideVoice(
      std::make_unique<GuideVoice>(speaker, context_.options.guideSynchronous, context_.queue));
}

// ---- Stage messages ----

uint32_t EngineStage::nextSequence(uint32_t sequence) {
  constexpr uint32_t low31 = 0x7FFFFFFFu;
  return (sequence & low31) == low31 ? 1u : ((sequence + 1u) & low31);
}

int64_t EngineStage::barsLength(const TempoMap& map, int64_t tick, int64_t bars) {
  const int64_t bar = map.barIndex(tick);
  const int64_t length = timemath::saturatingSub(
      map.tickAtBarIndex(timemath::saturatingAdd(bar, bars)), map.tickAtBarIndex(bar));
  return std::max<int64_t>(length, 1);
}

int64_t EngineStage::currentTick() const {
  if (!context_.current) return 0;
  const double seconds =
      static_cast<double>(engine_.transport().currentSongFrame()) / state_.outputSampleRate;
  return timemath::roundedInt64(state_.song.tempoMap.exactTick(seconds));
}

StageMessage::Facts EngineStage::stageMessageFacts(int64_t atTick) const {
  StageMessage::Facts facts;
  if (context_.current) facts.song = spokenTitle(*context_.current).value_or("");
  if (state_.setlist && state_.currentEntryIndex) {
    const auto next = static_cast<size_t>(*state_.currentEntryIndex) + 1;
    if (*state_.currentEntryIndex >= 0 && next < state_.setlist->entries.size())
      facts.nextSong = entryTitle(state_.setlist->entries[next]);
  }
  const SongPart* nextPart = nullptr;
  for (const SongPart& part : state_.song.parts) {
    if (part.contains(atTick) && facts.part.empty()) facts.part = part.name;
    if (part.startTick > atTick && (!nextPart || part.startTick < nextPart->startTick))
      nextPart = &part;
  }
  if (nextPart) facts.nextPart = nextPart->name;
  return facts;
}

void EngineStage::sendStageMessage(const std::string& text, std::optional<Uuid> target,
                                   std::optional<int64_t> forBars) {
  state_.stageMessageSequence = nextSequence(state_.stageMessageSequence);
  state_.messageExpiry.reset();
  std::string expanded = text;
  if (!text.empty()) {
    const int64_t tick = currentTick();
    if (text.find('{') != std::string::npos)
      expanded = StageMessage::expand(text, stageMessageFacts(tick));
    if (forBars && *forBars > 0 && context_.current) {
      state_.messageExpiry = std::make_pair(
          state_.song.id,
          timemath::saturatingAdd(tick, barsLength(state_.song.tempoMap, tick, *forBars)));
    }
  }
  StageMessage message;
  message.text = StageMessage::clean(expanded);
  message.target = target;
  message.sequence = state_.stageMessageSequence;
  state_.stageMessage = message;
  if (message.text.empty()) {
    context_.appendLog(texts::engine::kStageMessageCleared);
    return;
  }
  std::string receiver = texts::engine::kEveryone;
  if (target && state_.setlist) {
    for (const auto& player : state_.setlist->players) {
      if (player.id != *target) continue;
      try {
        if (auto name = json::Reader(player.fields).optString("name")) receiver = *name;
      } catch (const std::exception&) {
        // A player without a readable name is addressed as everyone.
      }
    }
  }
  context_.appendLog(
      fmt::format(fmt::runtime(texts::engine::kStageMessageTo), receiver, message.text));
}

void EngineStage::clearStageMessage() {
  if (state_.stageMessage && !state_.stageMessage->text.empty()) {
    sendStageMessage("", std::nullopt, std::nullopt);
  } else {
    state_.messageExpiry.reset();
  }
}

void EngineStage::expireStageMessage(double atSeconds) {
  if (!state_.messageExpiry) return;
  if (!state_.stageMessage || state_.stageMessage->text.empty()) {
    state_.messageExpiry.reset();
    return;
  }
  const int64_t tick = timemath::roundedInt64(state_.song.tempoMap.exactTick(atSeconds));
  if (state_.song.id != state_.messageExpiry->first || tick >= state_.messageExpiry->second) {
    state_.messageExpiry.reset();
    clearStageMessage();
  }
}

// ---- Spoken guide ----

std::vector<std::shared_ptr<LoadedSong>> EngineStage::loadedSongs() const {
  // Only the current song is loaded until songs are staged ahead.
  std::vector<std::shared_ptr<LoadedSong>> songs;
  if (context_.current && context_.current->program) songs.push_back(context_.current);
  std::sort(songs.begin(), songs.end(),
            [](const auto& a, const auto& b) { return a->program->id < b->program->id; });
  return songs;
}

void EngineStage::setGuideVoice(std::unique_ptr<GuideVoice> voice) {
  guideVoice_ = std::move(voice);
  guideTables_.clear();
  std::weak_ptr<MultitrackEngine> weak = engine_.weak_from_this();
  guideVoice_->onWordsReady = [weak] {
    if (auto engine = weak.lock()) engine->stage().rebuildGuideTables();
  };
  rebuildGuideTables();
  // The armed chain carries word ids of the voice: send it again.
  state_.armedEventLabel.reset();
  if (context_.current) engine_.arming().rearm();
}

std::optional<std::string> EngineStage::guideVoiceIdentifier() const {
  return guideVoice_->voiceIdentifier();
}

void EngineStage::setGuideVoiceIdentifier(const std::optional<std::string>& identifier) {
  if (guideVoice_->voiceIdentifier() == identifier) return;
  guideVoice_->setVoiceIdentifier(identifier);
  rebuildGuideTables();
}

std::optional<std::string> EngineStage::spokenTitle(const LoadedSong& song) const {
  if (song.entryIndex && state_.setlist && *song.entryIndex >= 0 &&
      static_cast<size_t>(*song.entryIndex) < state_.setlist->entries.size()) {
    return trimmedOrNone(
        entryTitle(state_.setlist->entries[static_cast<size_t>(*song.entryIndex)]));
  }
  return trimmedOrNone(song.song.name);
}

std::shared_ptr<const GuideTable> EngineStage::guideTable(const LoadedSong& loaded) {
  const double rate = state_.outputSampleRate;
  // The current song carries the edits not saved yet.
  Song song = &loaded == context_.current.get() ? state_.song : loaded.song;
  const TempoMap& played = song.tempoMap;
  const int64_t endFrame = song.endFrame(played, rate, loaded.longestFrames);
  const int64_t endTick =
      song.endTick ? *song.endTick
                   : timemath::roundedInt64(played.exactTick(static_cast<double>(endFrame) / rate));
  GuidePlan plan = GuidePlan::make(song, state_.guideLead, spokenTitle(loaded), endTick);
  if (auto found = guideTables_.find(song.id); found != guideTables_.end()) {
    const GuideTable& table = *found->second;
    if (table.plan() == plan && table.map() && *table.map() == played &&
        table.sampleRate() == rate && table.songEndFrame() == endFrame) {
      return found->second;
    }
  }
  auto table = std::make_shared<const GuideTable>(std::move(plan), played, rate, *guideVoice_,
                                                  std::optional<int64_t>(endFrame));
  guideTables_[song.id] = table;
  return table;
}

void EngineStage::rebuildGuideTables() {
  if (!state_.guideEnabled || !guideVoice_) return;
  std::vector<GuideTables::Entry> entries;
  for (const auto& loaded : loadedSongs())
    entries.push_back({loaded->program->id, guideTable(*loaded)});
  auto box = std::make_shared<const GuideTables>(state_.nextGuideID, entries,
                                                 state_.outputSampleRate, *guideVoice_);
  if (!box->missing().empty()) {
    guideVoice_->request(box->missing());
    // The speech voice changed while building: the words-ready call rebuilds.
    if (box->voiceStamp() != guideVoice_->stamp()) return;
  }
  if (lastGuideBox_ && box->sameContent(lastGuideBox_.get())) return;
  state_.nextGuideID += 1;
  lastGuideBox_ = box;
  // The renderer keeps every box from the one it acknowledged on; older ones
  // go only once it has taken a newer one.
  context_.renderer->publish(std::shared_ptr<const GuideTables>(box));
}

GuideVoice::WordID EngineStage::guideWordID(int64_t frame, const LoadedSong& song) {
  if (&song != context_.current.get()) {
    const auto title = spokenTitle(song);
    return title ? guideVoice_->wordID(*title) : GuideTable::silent;
  }
  const TempoMap& played = song.song.tempoMap;
  for (const SongPart& part : song.song.parts) {
    const std::string word = part.guideText();
    if (word.empty()) continue;
    const int64_t start =
        timemath::roundedInt64(state_.outputSampleRate * played.seconds(part.startTick));
    if (std::llabs(timemath::saturatingSub(start, frame)) < 3) return guideVoice_->wordID(word);
  }
  return GuideTable::silent;
}

}  // namespace tavrin
