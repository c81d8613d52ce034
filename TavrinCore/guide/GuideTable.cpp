#include "TavrinCore/guide/GuideTable.h"

#include <algorithm>

namespace tavrin {

GuideTable::GuideTable(GuidePlan plan, double sampleRate, std::optional<int64_t> songEndFrame,
                       std::vector<int64_t> onsets, std::vector<int64_t> boundaries,
                       std::vector<WordID> words, std::vector<WordID> wanted)
    : plan_(std::move(plan)), sampleRate_(sampleRate), songEndFrame_(songEndFrame),
      onsets_(std::move(onsets)), boundaries_(std::move(boundaries)), words_(std::move(words)),
      wanted_(std::move(wanted)) {}

int64_t GuideTable::lowerBound(int64_t frame) const noexcept {
  return std::lower_bound(onsets_.begin(), onsets_.end(), frame) - onsets_.begin();
}

}  // namespace tavrin
