#pragma once

#include <memory>
#include <vector>

#include "FakeSpeaker.h"
#include "TavrinCore/guide/GuideSynth.h"
#include "TavrinCore/guide/GuideTables.h"
#include "TavrinCore/guide/GuideVoice.h"
#include "TavrinCore/realtime/RealtimeScope.h"

namespace tavrin::test {

// A synchronous guide voice over the fake speaker: words are ready as soon as
// they are requested.
struct GuideRig {
  ManualHostClock clock;
  MainQueue main{clock};
  std::shared_ptr<GuideSpeaker> speaker;
  GuideVoice voice;
  explicit GuideRig(std::shared_ptr<GuideSpeaker> s = std::make_shared<FakeSpeaker>())
      : speaker(s), voice(s, true, main) {}

  // Requests every word the tables will want, so the box finds their clips.
  void speakAll(const std::vector<std::shared_ptr<const GuideTable>>& tables) {
    std::vector<GuideVoice::WordID> ids;
    for (const auto& t : tables)
      for (auto w : t->wanted()) ids.push_back(w);
    for (int n = 1; n <= 16; ++n) ids.push_back(voice.wordID(std::to_string(n)));
    voice.request(ids);
  }
  std::vector<float> clip(const std::string& word, double rate = 48000.0) {
    return voice.clip(voice.wordID(word), rate)->array();
  }
};

// A table laid out directly in frames.
inline std::shared_ptr<const GuideTable> frameTable(std::vector<int64_t> onsets,
                                                    std::vector<int64_t> boundaries,
                                                    std::vector<GuideTable::WordID> words,
                                                    std::vector<GuideTable::WordID> wanted = {}) {
  if (wanted.empty())
    for (auto w : words)
      if (w >= 0) wanted.push_back(w);
  return std::make_shared<const GuideTable>(GuidePlan{}, 48000.0, std::nullopt, std::move(onsets),
                                            std::move(boundaries), std::move(words),
                                            std::move(wanted));
}

struct RenderArgs {
  int64_t land = 0;
  int64_t chainFrame = -1;
  GuideTable::WordID chainWord = -1;
  int64_t seekFrame = -1;
  GuideTable::WordID seekWord = -1;
  float gain = 1.0f;
};

// One block of cue words, inside the realtime guard.
inline std::vector<float> renderCues(GuideSynth& synth, const GuideTables& box,
                                     const GuideTable& table, int64_t start, int64_t frames,
                                     const RenderArgs& a = {}) {
  std::vector<float> out(static_cast<size_t>(frames), 0.0f);
  RealtimeScope scope;
  synth.render(box, table, start, frames, a.land, a.chainFrame, a.chainWord, a.seekFrame,
               a.seekWord, a.gain, out.data());
  return out;
}

}  // namespace tavrin::test
