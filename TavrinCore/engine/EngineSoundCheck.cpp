// The guided sound check: each output of the song in turn sounds the test
// signal and says its name and outputs, on the band's screens as well.
#include <fmt/format.h>

#include <algorithm>

#include "TavrinCore/engine/EngineStage.h"
#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

int64_t EngineStage::samples(double seconds) const {
  return static_cast<int64_t>(state_.outputSampleRate * seconds);
}

std::vector<SoundCheckStep> EngineStage::soundCheckSteps() const {
  if (!context_.current) return {};
  return SoundCheckPlan::steps(state_.song, state_.clickRouting, state_.guideRouting);
}

void EngineStage::publishSoundCheck(const SoundCheckState& next) {
  if (!soundCheck_ || !(*soundCheck_ == next)) soundCheck_ = next;
}

void EngineStage::startSoundCheck(int64_t step) {
  if (!context_.current) return;
  const TransportStatus status = context_.renderer->readStatus();
  if (state_.isPlaying || status.isPlaying || engine_.transport().isCountingIn()) {
    context_.appendLog(texts::engine::kSoundCheckNotWhilePlaying);
    return;
  }
  if (!engine_.graph().isEngineRunning()) {
    try {
      engine_.graph().startEngine();
    } catch (const std::exception&) {
      // Without a running graph the check waits where it is.
    }
  }
  if (soundCheck_ && soundCheck_->songID == state_.song.id) {
    SoundCheckState next = *soundCheck_;
    next.index = std::clamp<int64_t>(step, 0, static_cast<int64_t>(next.steps.size()) - 1);
    publishSoundCheck(next);
    playSoundCheckStep();
    return;
  }
  std::vector<SoundCheckStep> steps = soundCheckSteps();
  if (steps.empty()) return;
  std::vector<GuideVoice::WordID> words;
  for (const auto& s : steps) {
    words.push_back(guideVoice_->wordID(s.name));
    words.push_back(guideVoice_->wordID(s.spokenOutputs()));
  }
  guideVoice_->request(words);
  state_.soundCheckAskedSample = context_.renderer->readStatus().lastRenderSample;
  SoundCheckState check;
  check.songID = state_.song.id;
  check.index = std::clamp<int64_t>(step, 0, static_cast<int64_t>(steps.size()) - 1);
  check.steps = std::move(steps);
  check.phase = SoundCheckState::Phase::preparing;
  check.advances = state_.soundCheckAdvances;
  const size_t count = check.steps.size();
  soundCheck_ = std::move(check);
  context_.appendLog(
      fmt::format(fmt::runtime(texts::engine::kSoundCheckOutputs), count, count == 1 ? "" : "s"));
  playSoundCheckStep();
}

void EngineStage::playSoundCheckStep() {
  if (!soundCheck_) return;
  SoundCheckState next = *soundCheck_;
  const SoundCheckStep step = next.current();
  const int64_t now = context_.renderer->readStatus().lastRenderSample;
  if (state_.graphOutputChannels < timemath::saturatingAdd(step.first, step.count)) {
    postSilentSoundCheckClip();
    next.phase = SoundCheckState::Phase::unreachable;
    next.clipID = 0;
    next.clipFrames = 0;
    publishSoundCheck(next);
    state_.soundCheckGapEnd = timemath::saturatingAdd(now, samples(soundCheckPauseSeconds));
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kSoundCheckUnreachable), step.line(),
                                   state_.graphOutputChannels));
    return;
  }
  const GuideVoice::WordID words[2] = {guideVoice_->wordID(step.name),
                                       guideVoice_->wordID(step.spokenOutputs())};
  if (!guideVoice_->isReady(words[0]) || !guideVoice_->isReady(words[1])) {
    if (next.phase != SoundCheckState::Phase::preparing || now < state_.soundCheckAskedSample) {
      guideVoice_->request({words[0], words[1]});
      state_.soundCheckAskedSample = now;
    }
    if (timemath::saturatingSub(now, state_.soundCheckAskedSample) <
        samples(soundCheckWordsWaitSeconds)) {
      next.phase = SoundCheckState::Phase::preparing;
      publishSoundCheck(next);
      return;
    }
  }
  std::vector<std::vector<float>> clips;
  for (const auto word : words) {
    if (auto clip = guideVoice_->clip(word, state_.outputSampleRate))
      clips.push_back(clip->array());
  }
  auto clip = std::make_shared<SoundCheckClip>();
  clip->id = state_.nextSoundCheckID++;
  clip->samples = SoundCheckSignal::clip(soundCheckSignal(), clips, state_.outputSampleRate);
  clip->count = static_cast<int64_t>(clip->samples.size());
  clip->first = step.first;
  clip->channels = step.count > 1 ? 2 : 1;
  next.phase = SoundCheckState::Phase::sounding;
  next.clipID = clip->id;
  next.clipFrames = clip->count;
  postSoundCheckClip(std::move(clip));
  publishSoundCheck(next);
  sendStageMessage(texts::engine::kSoundCheckPrefix + step.name, std::nullopt, std::nullopt);
  state_.soundCheckMessage =
      state_.stageMessage ? std::optional(state_.stageMessage->sequence) : std::nullopt;
  context_.appendLog(texts::engine::kSoundCheckPrefix + step.line() +
                     (clips.size() < 2 ? texts::engine::kSoundCheckNotSpoken : ""));
}

void EngineStage::postSoundCheckClip(std::shared_ptr<const SoundCheckClip> clip) {
  // The renderer keeps the clip, and every newer one, until it has taken a
  // newer one still; releasing happens here, never on the render thread.
  context_.renderer->publish(std::move(clip));
  releaseSoundCheckClips();
}

void EngineStage::postSilentSoundCheckClip() {
  auto clip = std::make_shared<SoundCheckClip>();
  clip->id = state_.nextSoundCheckID++;
  clip->samples.assign(1, 0.0f);
  clip->count = 0;
  clip->first = -1;
  clip->channels = 1;
  postSoundCheckClip(std::move(clip));
}

void EngineStage::releaseSoundCheckClips() {
  context_.renderer->collect();
}

const std::vector<float>& EngineStage::soundCheckSignal() {
  if (!soundCheckSignalCache_ || soundCheckSignalCache_->first != state_.outputSampleRate) {
    soundCheckSignalCache_ =
        std::make_pair(state_.outputSampleRate, SoundCheckSignal::signal(state_.outputSampleRate));
  }
  return soundCheckSignalCache_->second;
}

void EngineStage::soundCheckTick(const TransportStatus& status) {
  if (!soundCheck_) return;
  releaseSoundCheckClips();
  if (!context_.current || state_.song.id != soundCheck_->songID || status.isPlaying ||
      status.pendingPlayFireAt >= 0) {
    stopSoundCheck(false);
    return;
  }
  const int64_t now = status.lastRenderSample;
  SoundCheckState next = *soundCheck_;
  switch (next.phase) {
    case SoundCheckState::Phase::preparing:
      playSoundCheckStep();
      return;
    case SoundCheckState::Phase::sounding:
      if (context_.renderer->soundCheckAck.load() == next.clipID &&
          context_.renderer->soundCheckPlayed.load() >= next.clipFrames) {
        next.phase =
            next.advances ? SoundCheckState::Phase::between : SoundCheckState::Phase::waiting;
        state_.soundCheckGapEnd = timemath::saturatingAdd(now, samples(soundCheckPauseSeconds));
        publishSoundCheck(next);
      }
      return;
    case SoundCheckState::Phase::between:
    case SoundCheckState::Phase::unreachable:
      // A pause longer than any we set means the sample clock restarted.
      if (timemath::saturatingSub(state_.soundCheckGapEnd, now) >
          samples(soundCheckLongestPauseSeconds)) {
        state_.soundCheckGapEnd = now;
      }
      if (now < state_.soundCheckGapEnd) return;
      if (next.advances) {
        soundCheckNext();
      } else {
        next.phase = SoundCheckState::Phase::waiting;
        publishSoundCheck(next);
      }
      return;
    case SoundCheckState::Phase::waiting:
      return;
  }
}

void EngineStage::soundCheckNext() {
  if (!soundCheck_) return;
  if (soundCheck_->index + 1 < static_cast<int64_t>(soundCheck_->steps.size())) {
    SoundCheckState next = *soundCheck_;
    next.index += 1;
    publishSoundCheck(next);
    playSoundCheckStep();
  } else {
    stopSoundCheck(true);
  }
}

void EngineStage::soundCheckPrevious() {
  if (!soundCheck_) return;
  SoundCheckState next = *soundCheck_;
  next.index = std::max<int64_t>(next.index - 1, 0);
  publishSoundCheck(next);
  playSoundCheckStep();
}

void EngineStage::soundCheckRepeat() {
  if (soundCheck_) playSoundCheckStep();
}

void EngineStage::stopSoundCheck(bool done) {
  if (!soundCheck_) return;
  postSilentSoundCheckClip();
  // A message someone else put up since is theirs to clear.
  if (state_.soundCheckMessage && state_.stageMessage &&
      state_.stageMessage->sequence == *state_.soundCheckMessage &&
      !state_.stageMessage->text.empty()) {
    clearStageMessage();
  }
  state_.soundCheckMessage.reset();
  soundCheck_.reset();
  context_.appendLog(done ? texts::engine::kSoundCheckDone : texts::engine::kSoundCheckStopped);
}

void EngineStage::setSoundCheckAdvances(bool advances) {
  state_.soundCheckAdvances = advances;
  if (!soundCheck_) return;
  SoundCheckState next = *soundCheck_;
  if (next.advances != advances) next.advances = advances;
  if (advances && next.phase == SoundCheckState::Phase::waiting) {
    next.phase = SoundCheckState::Phase::between;
    state_.soundCheckGapEnd = context_.renderer->readStatus().lastRenderSample;
  }
  publishSoundCheck(next);
}

double EngineStage::soundCheckProgress() const {
  if (!soundCheck_) return 0.0;
  switch (soundCheck_->phase) {
    case SoundCheckState::Phase::sounding:
      if (soundCheck_->clipFrames > 0 &&
          context_.renderer->soundCheckAck.load() == soundCheck_->clipID) {
        return std::min(static_cast<double>(context_.renderer->soundCheckPlayed.load()) /
                            static_cast<double>(soundCheck_->clipFrames),
                        1.0);
      }
      return 1.0;
    case SoundCheckState::Phase::preparing:
    case SoundCheckState::Phase::unreachable:
      return 0.0;
    case SoundCheckState::Phase::between:
    case SoundCheckState::Phase::waiting:
      return 1.0;
  }
  return 0.0;
}

}  // namespace tavrin
