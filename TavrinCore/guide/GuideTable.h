#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "TavrinCore/guide/GuidePlan.h"

namespace tavrin {

class GuideVoice;
class TempoMap;

// The cues of one song's guide plan laid onto output frames and word ids.
// Built on the main side, never changed; the render thread reads only the
// frame and word lists.
class GuideTable {
 public:
  using WordID = int32_t;
  // The word of a cue without text: sounds as nothing.
  static constexpr WordID silent = -2;

  GuideTable(GuidePlan plan, const TempoMap& map, double sampleRate, GuideVoice& voice,
             std::optional<int64_t> songEndFrame);
  // A table whose frames were laid out already (sound checks and tests).
  GuideTable(GuidePlan plan, double sampleRate, std::optional<int64_t> songEndFrame,
             std::vector<int64_t> onsets, std::vector<int64_t> boundaries,
             std::vector<WordID> words, std::vector<WordID> wanted);
  GuideTable(const GuideTable&) = delete;
  GuideTable& operator=(const GuideTable&) = delete;

  const GuidePlan& plan() const { return plan_; }
  // The tempo map the frames were computed with (null for a table laid out
  // elsewhere).
  const std::shared_ptr<const TempoMap>& map() const { return map_; }
  double sampleRate() const { return sampleRate_; }
  std::optional<int64_t> songEndFrame() const { return songEndFrame_; }
  const std::vector<int64_t>& onsets() const { return onsets_; }
  const std::vector<int64_t>& boundaries() const { return boundaries_; }
  const std::vector<WordID>& words() const { return words_; }
  const std::vector<WordID>& wanted() const { return wanted_; }

  bool isEmpty() const { return plan_.cues.empty(); }
  int64_t cueCount() const { return static_cast<int64_t>(onsets_.size()); }
  // Realtime safe: the first cue whose onset is at or after the frame, or the
  // cue count.
  int64_t lowerBound(int64_t frame) const noexcept;

 private:
  GuidePlan plan_;
  std::shared_ptr<const TempoMap> map_;
  double sampleRate_;
  std::optional<int64_t> songEndFrame_;
  std::vector<int64_t> onsets_;
  std::vector<int64_t> boundaries_;
  std::vector<WordID> words_;
  std::vector<WordID> wanted_;
};

}  // namespace tavrin
