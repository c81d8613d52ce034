#include "TavrinCore/guide/GuideSynth.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/guide/GuideCountIn.h"

namespace tavrin {

namespace {

constexpr int64_t kNoCut = std::numeric_limits<int64_t>::max();

// Mixes one word of clip samples starting at frame `onset` into the block
// [blockStart, blockStart + frames), cut at `cut` with a short fade so that the
// next word never clicks in over the previous one.
void mixWord(const GuideTables::ClipView& clip, int64_t onset, int64_t cut, int64_t blockStart,
             int64_t frames, float gain, int64_t fade, float* into) noexcept {
  const int64_t wordEnd = onset + clip.count;
  const int64_t stop = std::min({cut, wordEnd, blockStart + frames});
  const bool cutShort = cut < wordEnd;
  for (int64_t f = std::max(blockStart, onset); f < stop; ++f) {
    float v = gain * clip.samples[f - onset];
    if (cutShort && cut - f <= fade) {
      v *= static_cast<float>(cut - f) / static_cast<float>(fade + 1);
    }
    into[f - blockStart] += v;
  }
}

int64_t fadeFrames(const GuideTables& tables) noexcept {
  const double f = std::floor(tables.sampleRate() * 0.002);
  return std::isfinite(f) && f > 1.0 ? static_cast<int64_t>(f) : 1;
}

bool near(int64_t a, int64_t b) noexcept {
  // Both are frames of one song; the difference of two frames cannot overflow
  // in practice, but a far-off sentinel must not either.
  const __int128 d = static_cast<__int128>(a) - static_cast<__int128>(b);
  return d > -3 && d < 3;
}

}  // namespace

void GuideSynth::render(const GuideTables& tables, const GuideTable& table, int64_t startFrame,
                        int64_t frames, int64_t land, int64_t chainFrame, WordID chainWord,
                        int64_t seekFrame, WordID seekWord, float gain, float* into) noexcept {
  if (!(gain > 0.0f) || frames < 1 || table.cueCount() == 0) return;
  const int64_t end = startFrame + frames;
  const int64_t fade = fadeFrames(tables);
  const auto& onsets = table.onsets();
  const auto& boundaries = table.boundaries();
  const auto& words = table.words();
  const int64_t count = table.cueCount();

  int64_t i = table.lowerBound(std::max(startFrame - tables.longest(), land));
  while (i < count) {
    const int64_t onset = onsets[static_cast<size_t>(i)];
    int64_t j = i + 1;
    while (j < count && onsets[static_cast<size_t>(j)] == onset) ++j;
    const int64_t cut = j < count ? onsets[static_cast<size_t>(j)] : kNoCut;
    if (onset >= end) break;

    if (onset < startFrame) {
      // Began in an earlier block: goes on only with the word chosen then.
      if (latchOnset_ == onset && latchWord_ >= 0) {
        if (auto clip = tables.clip(latchWord_))
          mixWord(*clip, onset, cut, startFrame, frames, gain, fade, into);
      }
    } else {
      WordID word = words[static_cast<size_t>(i)];
      bool chosen = false;
      if (seekWord != noWord) {
        for (int64_t k = i; k < j && !chosen; ++k) {
          if (near(boundaries[static_cast<size_t>(k)], seekFrame)) {
            word = seekWord;
            chosen = true;
          }
        }
      }
      if (!chosen && chainWord != noWord) {
        for (int64_t k = i; k < j && !chosen; ++k) {
          if (near(boundaries[static_cast<size_t>(k)], chainFrame)) {
            word = chainWord;
            chosen = true;
          }
        }
      }
      for (int64_t k = i; k < j && !chosen; ++k) {
        const WordID w = words[static_cast<size_t>(k)];
        if (w >= 0 && tables.clip(w)) {
          word = w;
          chosen = true;
        }
      }
      latchOnset_ = onset;
      latchWord_ = word;
      if (word >= 0) {
        if (auto clip = tables.clip(word)) {
          ++wordsStarted_;
          mixWord(*clip, onset, cut, startFrame, frames, gain, fade, into);
        }
      }
    }
    i = j;
  }
}

void GuideSynth::renderCountIn(const GuideTables& tables, int64_t fireAt, int64_t beats,
                               double beatFrames, int64_t perBar, int64_t lastCut, int64_t from,
                               int64_t frames, float gain, float* into) noexcept {
  if (!(gain > 0.0f) || frames < 1 || beats < 1 || !std::isfinite(beatFrames)) return;
  // Count-ins are a few bars; anything beyond int range is not a count-in.
  if (beats > 1 << 20 || perBar > 1 << 20) return;
  const int64_t end = from + frames;
  const int64_t fade = fadeFrames(tables);
  const int of = static_cast<int>(beats);
  const int p = static_cast<int>(perBar);
  auto onsetOf = [&](int64_t beat) {
    return fireAt -
           static_cast<int64_t>(std::llround(beatFrames * static_cast<double>(beats - beat)));
  };
  for (int b = 0; b < of; ++b) {
    const auto n = GuideCountIn::number(b, of, p);
    if (!n || *n > GuideCountIn::maxNumber) continue;
    const WordID word = tables.numbers()[static_cast<size_t>(*n)];
    if (word < 0) continue;
    const auto clip = tables.clip(word);
    if (!clip) continue;
    const int64_t onset = onsetOf(b);
    if (onset >= end) return;  // later beats start later still
    int64_t cut = lastCut;
    for (int later = b + 1; later < of; ++later) {
      if (GuideCountIn::number(later, of, p)) {
        cut = onsetOf(later);
        break;
      }
    }
    mixWord(*clip, onset, cut, from, frames, gain, fade, into);
  }
}

std::optional<int64_t> GuideSynth::firstSpokenOnset(const GuideTable& table,
                                                    const GuideTables& tables,
                                                    int64_t atOrAfter) noexcept {
  for (int64_t i = table.lowerBound(atOrAfter); i < table.cueCount(); ++i) {
    const WordID w = table.words()[static_cast<size_t>(i)];
    if (w >= 0 && tables.clip(w)) return table.onsets()[static_cast<size_t>(i)];
  }
  return std::nullopt;
}

}  // namespace tavrin
