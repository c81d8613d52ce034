#include "TavrinCore/guide/GuideTable.h"

#include <algorithm>
#include <string>

#include "TavrinCore/guide/GuideCountIn.h"
#include "TavrinCore/guide/GuideVoice.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

GuideTable::GuideTable(GuidePlan plan, double sampleRate, std::optional<int64_t> songEndFrame,
                       std::vector<int64_t> onsets, std::vector<int64_t> boundaries,
                       std::vector<WordID> words, std::vector<WordID> wanted)
    : plan_(std::move(plan)),
      sampleRate_(sampleRate),
      songEndFrame_(songEndFrame),
      onsets_(std::move(onsets)),
      boundaries_(std::move(boundaries)),
      words_(std::move(words)),
      wanted_(std::move(wanted)) {}

GuideTable::GuideTable(GuidePlan plan, const TempoMap& map, double sampleRate, GuideVoice& voice,
                       std::optional<int64_t> songEndFrame)
    : plan_(std::move(plan)),
      map_(std::make_shared<const TempoMap>(map)),
      sampleRate_(sampleRate),
      songEndFrame_(songEndFrame) {
  auto want = [this](WordID w) {
    if (std::find(wanted_.begin(), wanted_.end(), w) == wanted_.end()) wanted_.push_back(w);
  };
  for (const auto& word : plan_.words) wanted_.push_back(voice.wordID(word));
  // Frames as the tempo map places ticks: round(rate × seconds), halves away
  // from zero; a broken rate gives 0 rather than undefined conversion.
  auto frameOf = [&](int64_t tick) {
    return timemath::roundedInt64(sampleRate * map.seconds(tick));
  };
  for (const auto& cue : plan_.cues) {
    onsets_.push_back(frameOf(cue.onsetTick));
    boundaries_.push_back(cue.isSongEnd && songEndFrame ? *songEndFrame
                                                        : frameOf(cue.boundaryTick));
    if (cue.text) {
      const WordID w = voice.wordID(*cue.text);
      want(w);
      words_.push_back(w);
    } else {
      words_.push_back(silent);
    }
  }
  for (int n = 1; n <= GuideCountIn::maxNumber; ++n) want(voice.wordID(std::to_string(n)));
}

int64_t GuideTable::lowerBound(int64_t frame) const noexcept {
  return std::lower_bound(onsets_.begin(), onsets_.end(), frame) - onsets_.begin();
}

}  // namespace tavrin
