#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/guide/GuideTable.h"
#include "TavrinCore/guide/GuideTables.h"
#include "TavrinCore/guide/GuideVoice.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/players/SoundCheck.h"
#include "TavrinCore/players/SoundCheckClip.h"
#include "TavrinCore/players/StageMessage.h"

namespace tavrin {

// What the band is told: stage messages, the spoken guide's tables and the
// sound check.
class EngineStage : public EngineCollaborator {
 public:
  EngineStage(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Makes the guide voice (on the speaker the options give, else the
  // system's) and hooks its words-ready callback.
  void start();

  // ---- Stage messages ----
  // Puts a message on the stage (an empty text clears it): placeholders
  // filled, cleaned, with a fresh sequence; for `forBars` bars of the current
  // song when given and positive.
  void sendStageMessage(const std::string& text, std::optional<Uuid> target,
                        std::optional<int64_t> forBars);
  void clearStageMessage();
  // Ends a timed message once the published song moved on or the position
  // (recorded seconds) reached its tick.
  void expireStageMessage(double atSeconds);
  // The placeholders' facts at a tick of the published song.
  StageMessage::Facts stageMessageFacts(int64_t atTick) const;
  // The next sequence after `sequence`: 1 … 2^31 − 1, then 1 again.
  static uint32_t nextSequence(uint32_t sequence);
  // Ticks a message for `bars` bars sent at `tick` lasts: from the start of
  // the bar holding the tick to the start of the bar `bars` later (at least 1).
  static int64_t barsLength(const TempoMap& map, int64_t tick, int64_t bars);

  // ---- Spoken guide ----
  GuideVoice& guideVoice() { return *guideVoice_; }
  // Replaces the voice: its tables are dropped, the guide rebuilt, the armed
  // chain sent again with the new voice's words.
  void setGuideVoice(std::unique_ptr<GuideVoice> voice);
  std::optional<std::string> guideVoiceIdentifier() const;
  void setGuideVoiceIdentifier(const std::optional<std::string>& identifier);
  // Rebuilds the guide tables of the loaded songs and hands the render thread
  // a new box when what it would play changed.
  void rebuildGuideTables();
  std::shared_ptr<const GuideTable> guideTable(const LoadedSong& song);
  std::optional<std::string> spokenTitle(const LoadedSong& song) const;
  // The word the guide says when playback lands at `frame` of `song`; −2 for
  // none.
  GuideVoice::WordID guideWordID(int64_t frame, const LoadedSong& song);
  // Boxes handed to the render thread it may still use, oldest first.
  size_t guideBoxes() const { return context_.renderer->retainedGuides(); }

  // ---- Sound check ----
  const std::optional<SoundCheckState>& soundCheck() const { return soundCheck_; }
  std::vector<SoundCheckStep> soundCheckSteps() const;
  void startSoundCheck(int64_t step);
  void soundCheckNext();
  void soundCheckPrevious();
  void soundCheckRepeat();
  void stopSoundCheck(bool done);
  double soundCheckProgress() const;
  bool soundCheckAdvances() const { return state_.soundCheckAdvances; }
  void setSoundCheckAdvances(bool advances);
  // Every poll, with the status it read.
  void soundCheckTick(const TransportStatus& status);
  // Clips handed to the renderer it may still play.
  size_t soundCheckClips() const { return context_.renderer->retainedSoundChecks(); }

  static constexpr double soundCheckPauseSeconds = 0.6;
  static constexpr double soundCheckLongestPauseSeconds = 1.2;
  static constexpr double soundCheckWordsWaitSeconds = 4.0;

 private:
  // The loaded songs, by program id.
  std::vector<std::shared_ptr<LoadedSong>> loadedSongs() const;
  int64_t currentTick() const;
  int64_t samples(double seconds) const;

  void playSoundCheckStep();
  void postSoundCheckClip(std::shared_ptr<const SoundCheckClip> clip);
  void postSilentSoundCheckClip();
  void releaseSoundCheckClips();
  const std::vector<float>& soundCheckSignal();
  void publishSoundCheck(const SoundCheckState& next);

  std::unique_ptr<GuideVoice> guideVoice_;
  std::map<Uuid, std::shared_ptr<const GuideTable>> guideTables_;
  // The box handed over last, to tell whether a rebuild changed anything.
  std::shared_ptr<const GuideTables> lastGuideBox_;
  std::optional<SoundCheckState> soundCheck_;
  std::optional<std::pair<double, std::vector<float>>> soundCheckSignalCache_;
};

}  // namespace tavrin
