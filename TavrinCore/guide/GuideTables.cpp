#include "TavrinCore/guide/GuideTables.h"

#include <algorithm>
#include <string>

#include "TavrinCore/guide/GuideCountIn.h"
#include "TavrinCore/guide/GuideVoice.h"

namespace tavrin {

GuideTables::GuideTables(int64_t id, const std::vector<Entry>& entries, double sampleRate,
                         GuideVoice& voice)
    : id_(id), sampleRate_(sampleRate) {
  std::vector<WordID> want;
  auto addWanted = [&want](WordID w) {
    if (std::find(want.begin(), want.end(), w) == want.end()) want.push_back(w);
  };
  for (const auto& e : entries) {
    programs_.push_back(e.program);
    tables_.push_back(e.table);
    if (e.table)
      for (WordID w : e.table->wanted()) addWanted(w);
  }
  numbers_.fill(-1);
  for (int n = 1; n <= GuideCountIn::maxNumber; ++n) {
    numbers_[static_cast<size_t>(n)] = voice.wordID(std::to_string(n));
    addWanted(numbers_[static_cast<size_t>(n)]);
  }
  const int64_t c = voice.wordCount();
  pointers_.assign(static_cast<size_t>(c), nullptr);
  lengths_.assign(static_cast<size_t>(c), 0);
  for (WordID w : want) {
    auto clip = w >= 0 && w < c ? voice.clip(w, sampleRate) : nullptr;
    if (!clip) {
      missing_.push_back(w);
      continue;
    }
    pointers_[static_cast<size_t>(w)] = clip->samples();
    lengths_[static_cast<size_t>(w)] = clip->count();
    longest_ = std::max(longest_, clip->count());
    clips_.push_back(std::move(clip));
  }
  voiceStamp_ = voice.stamp();
}

const GuideTable* GuideTables::table(int64_t program) const noexcept {
  for (size_t i = 0; i < programs_.size(); ++i)
    if (programs_[i] == program) return tables_[i].get();
  return nullptr;
}

std::optional<GuideTables::ClipView> GuideTables::clip(WordID id) const noexcept {
  if (id < 0 || static_cast<size_t>(id) >= pointers_.size()) return std::nullopt;
  const float* p = pointers_[static_cast<size_t>(id)];
  if (p == nullptr) return std::nullopt;
  return ClipView{p, lengths_[static_cast<size_t>(id)]};
}

bool GuideTables::sameContent(const GuideTables* other) const {
  if (other == nullptr) return false;
  return programs_ == other->programs_ && voiceStamp_ == other->voiceStamp_ &&
         sampleRate_ == other->sampleRate_ && tables_ == other->tables_;
}

}  // namespace tavrin
