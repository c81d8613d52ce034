#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TavrinCore/guide/GuideClip.h"
#include "TavrinCore/guide/GuideSpeaker.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/SerialQueue.h"

namespace tavrin {

// The word store of the spoken guide: gives every distinct word a dense id,
// has the speaker synthesise wanted words on its own serial queue, keeps the
// raw speech and cuts clips at the output rate on demand. Main thread only;
// the render thread reaches clips only through guide tables.
class GuideVoice {
 public:
  using WordID = int32_t;

  GuideVoice(std::shared_ptr<GuideSpeaker> speaker, bool synchronous, MainQueue& mainQueue);
  ~GuideVoice();
  GuideVoice(const GuideVoice&) = delete;
  GuideVoice& operator=(const GuideVoice&) = delete;

  WordID wordID(const std::string& text);
  int64_t wordCount() const { return static_cast<int64_t>(texts_.size()); }
  std::optional<std::string> text(WordID id) const;

  // Starts synthesis of the ids not yet synthesised, in flight or failed.
  void request(const std::vector<WordID>& ids);
  bool isReady(WordID id) const;
  // The word's clip at that rate; a new rate drops the clips of the old one.
  std::shared_ptr<const GuideClip> clip(WordID id, double sampleRate);

  // The installed voices changed: drops all speech and tells onWordsReady.
  void voicesChanged();
  const std::optional<std::string>& voiceIdentifier() const { return voiceIdentifier_; }
  // A different value drops all speech (without calling onWordsReady).
  void setVoiceIdentifier(const std::optional<std::string>& identifier);

  int64_t stamp() const { return stamp_; }
  // Called on the main thread when words arrived or speech was dropped.
  std::function<void()> onWordsReady;

  // Tests: blocks until the speech queue has run everything handed to it.
  void waitForSpeech();

 private:
  struct Raw {
    std::vector<float> samples;
    double sampleRate = 0.0;
  };
  void store(WordID id, const std::optional<std::string>& requestedVoice,
             std::optional<SpokenAudio> result);
  void dropSpeech();

  std::shared_ptr<GuideSpeaker> speaker_;
  bool synchronous_;
  MainQueue& mainQueue_;
  std::map<std::string, WordID> ids_;
  std::vector<std::string> texts_;
  std::map<WordID, Raw> raw_;
  std::map<WordID, std::shared_ptr<const GuideClip>> clips_;
  double clipRate_ = 0.0;
  std::set<WordID> inFlight_;
  std::set<WordID> failed_;
  int64_t stamp_ = 0;
  std::optional<std::string> voiceIdentifier_;
  // Completions posted to the main queue look here before touching the voice.
  std::shared_ptr<bool> alive_;
  std::unique_ptr<SerialQueue> queue_;
};

}  // namespace tavrin
