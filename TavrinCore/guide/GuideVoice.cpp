#include "TavrinCore/guide/GuideVoice.h"

#include <cstdlib>
#include <limits>

#include "TavrinCore/guide/Texts.h"

namespace tavrin {

GuideVoice::GuideVoice(std::shared_ptr<GuideSpeaker> speaker, bool synchronous,
                       MainQueue& mainQueue)
    : speaker_(std::move(speaker)),
      synchronous_(synchronous),
      mainQueue_(mainQueue),
      alive_(std::make_shared<bool>(true)),
      queue_(std::make_unique<SerialQueue>(texts::guide::kVoiceQueueLabel,
                                           ThreadPriority::userInitiated)) {}

GuideVoice::~GuideVoice() {
  *alive_ = false;
  // Words still being spoken finish on the queue; their results are dropped.
  queue_.reset();
}

GuideVoice::WordID GuideVoice::wordID(const std::string& text) {
  if (auto it = ids_.find(text); it != ids_.end()) return it->second;
  if (texts_.size() >= static_cast<size_t>(std::numeric_limits<WordID>::max())) std::abort();
  const WordID id = static_cast<WordID>(texts_.size());
  texts_.push_back(text);
  ids_.emplace(text, id);
  return id;
}

std::optional<std::string> GuideVoice::text(WordID id) const {
  if (id < 0 || id >= wordCount()) return std::nullopt;
  return texts_[static_cast<size_t>(id)];
}

void GuideVoice::request(const std::vector<WordID>& ids) {
  std::vector<WordID> pending;
  for (WordID id : ids) {
    if (raw_.count(id) || inFlight_.count(id) || failed_.count(id)) continue;
    bool seen = false;
    for (WordID p : pending) seen = seen || p == id;
    if (!seen) pending.push_back(id);
  }
  if (pending.empty()) return;
  const std::optional<std::string> voice = voiceIdentifier_;
  std::vector<std::pair<WordID, std::string>> jobs;
  for (WordID id : pending)
    if (auto t = text(id)) jobs.emplace_back(id, *t);

  if (synchronous_) {
    for (const auto& [id, t] : jobs) store(id, voice, speaker_->synthesize(t, voice));
    if (onWordsReady) onWordsReady();
    return;
  }

  for (WordID id : pending) inFlight_.insert(id);
  auto speaker = speaker_;
  auto alive = alive_;
  MainQueue* main = &mainQueue_;
  GuideVoice* self = this;
  queue_->async([speaker, alive, main, self, voice, jobs = std::move(jobs)] {
    for (const auto& [id, t] : jobs) {
      auto result = speaker->synthesize(t, voice);
      main->post([alive, self, id = id, voice, result = std::move(result)]() mutable {
        if (!*alive) return;  // the voice went away while it spoke
        self->inFlight_.erase(id);
        self->store(id, voice, std::move(result));
        if (self->onWordsReady) self->onWordsReady();
      });
    }
  });
}

void GuideVoice::store(WordID id, const std::optional<std::string>& requestedVoice,
                       std::optional<SpokenAudio> result) {
  // Speech of a voice the user has since left is not kept.
  if (requestedVoice != voiceIdentifier_) return;
  if (result) {
    raw_[id] = Raw{std::move(result->samples), result->sampleRate};
    clips_.erase(id);
  } else {
    failed_.insert(id);
  }
  ++stamp_;
}

bool GuideVoice::isReady(WordID id) const {
  return raw_.count(id) || failed_.count(id);
}

std::shared_ptr<const GuideClip> GuideVoice::clip(WordID id, double sampleRate) {
  if (sampleRate != clipRate_) {
    clips_.clear();
    clipRate_ = sampleRate;
  }
  if (auto it = clips_.find(id); it != clips_.end()) return it->second;
  auto raw = raw_.find(id);
  if (raw == raw_.end()) return nullptr;
  std::vector<float> samples =
      raw->second.sampleRate != sampleRate
          ? GuideClip::resampled(raw->second.samples, raw->second.sampleRate, sampleRate)
          : raw->second.samples;
  auto body = GuideClip::trimmed(samples, sampleRate);
  if (!body) return nullptr;
  auto clip = std::make_shared<const GuideClip>(*body, sampleRate);
  clips_[id] = clip;
  return clip;
}

void GuideVoice::dropSpeech() {
  raw_.clear();
  clips_.clear();
  failed_.clear();
  ++stamp_;
}

void GuideVoice::voicesChanged() {
  dropSpeech();
  if (onWordsReady) onWordsReady();
}

void GuideVoice::setVoiceIdentifier(const std::optional<std::string>& identifier) {
  if (identifier == voiceIdentifier_) return;
  voiceIdentifier_ = identifier;
  dropSpeech();
}

void GuideVoice::waitForSpeech() {
  queue_->waitUntilIdle();
}

}  // namespace tavrin
