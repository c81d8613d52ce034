#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "TavrinCore/guide/GuideClip.h"
#include "TavrinCore/guide/GuideTable.h"

namespace tavrin {

// Everything the guide synth may play, in one immutable box handed to the
// render thread as a whole (through a HandOver slot): the table of every
// program the transport may play next, and flat lookups from a word id to the
// samples of its clip. The box holds the clips, so the raw pointers it hands
// out stay valid for exactly as long as the box lives.
class GuideTables {
 public:
  using WordID = GuideTable::WordID;

  struct Entry {
    int64_t program = 0;
    std::shared_ptr<const GuideTable> table;
  };
  struct ClipView {
    const float* samples = nullptr;
    int64_t count = 0;
  };

  GuideTables(int64_t id, const std::vector<Entry>& entries, double sampleRate, GuideVoice& voice);
  GuideTables(const GuideTables&) = delete;
  GuideTables& operator=(const GuideTables&) = delete;

  int64_t id() const { return id_; }
  const std::vector<int64_t>& programs() const { return programs_; }
  const std::vector<std::shared_ptr<const GuideTable>>& tables() const { return tables_; }
  const std::array<WordID, 17>& numbers() const { return numbers_; }
  int64_t longest() const { return longest_; }
  double sampleRate() const { return sampleRate_; }
  const std::vector<WordID>& missing() const { return missing_; }
  int64_t voiceStamp() const { return voiceStamp_; }
  int64_t clipCount() const { return static_cast<int64_t>(clips_.size()); }

  // Realtime safe.
  const GuideTable* table(int64_t program) const noexcept;
  std::optional<ClipView> clip(WordID id) const noexcept;

  // True when both boxes would play the same: same programs, voice stamp, rate
  // and the very same table objects in the same order.
  bool sameContent(const GuideTables* other) const;

 private:
  int64_t id_;
  std::vector<int64_t> programs_;
  std::vector<std::shared_ptr<const GuideTable>> tables_;
  std::vector<const float*> pointers_;
  std::vector<int64_t> lengths_;
  std::array<WordID, 17> numbers_;
  int64_t longest_ = 0;
  double sampleRate_;
  std::vector<WordID> missing_;
  int64_t voiceStamp_ = 0;
  std::vector<std::shared_ptr<const GuideClip>> clips_;
};

}  // namespace tavrin
