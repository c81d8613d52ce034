#include "TavrinCore/chords/ChordStretch.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/chords/ChordCharacters.h"
#include "TavrinCore/chords/ChordText.h"

namespace tavrin {

namespace ct = chords;

namespace {

constexpr std::string_view kFullwidthBar = "\uFF5C";
constexpr std::string_view kBrokenBar = "\u00A6";

bool isHoldWord(std::string_view w) {
  return w == "-" || w == "." || w == "\u2013" || w == "\u2212" || w == "/";
}

}  // namespace

std::optional<ChordStretch> ChordStretch::parse(std::string_view text) {
  // Bar lines, character by character; a run of them counts as one.
  const ct::Chars chars = ct::characters(text);
  bool hasBarLine = false;
  std::vector<std::vector<std::string>> pieces(1);
  std::string word;
  bool lastWasBar = false;
  auto endWord = [&] {
    if (!word.empty()) pieces.back().push_back(std::move(word));
    word.clear();
  };
  for (auto ch : chars) {
    if (ch == "|" || ch == kFullwidthBar || ch == kBrokenBar) {
      hasBarLine = true;
      endWord();
      if (!lastWasBar) pieces.emplace_back();
      lastWasBar = true;
      continue;
    }
    lastWasBar = false;
    if (ct::isChordSeparator(ch)) {
      endWord();
    } else {
      word.append(ch);
    }
  }
  endWord();

  if (pieces.size() >= 2 && pieces.front().empty()) pieces.erase(pieces.begin());
  if (pieces.size() >= 2 && pieces.back().empty()) pieces.pop_back();
  if (pieces.empty()) return std::nullopt;
  if (pieces.size() == 1 && pieces.front().size() < 2 && !hasBarLine) return std::nullopt;

  ChordStretch stretch;
  for (const auto& piece : pieces) {
    if (piece.empty()) {
      stretch.bars.push_back({Slot::hold()});
      continue;
    }
    if (piece.size() == 1 && piece.front() == "%") {
      if (stretch.bars.empty()) return std::nullopt;
      stretch.bars.push_back(stretch.bars.back());
      continue;
    }
    std::vector<Slot> bar;
    for (const auto& w : piece) {
      if (isHoldWord(w))
        bar.push_back(Slot::hold());
      else if (ChordText::isChordWord(w))
        bar.push_back(Slot::chord(w));
      else
        return std::nullopt;
    }
    stretch.bars.push_back(std::move(bar));
  }
  if (stretch.bars.front().empty() || !stretch.bars.front().front().isChord()) return std::nullopt;
  return stretch;
}

int64_t ChordStretch::chordCount() const {
  int64_t count = 0;
  for (const auto& bar : bars)
    count += std::count_if(bar.begin(), bar.end(), [](const Slot& s) { return s.isChord(); });
  return count;
}

std::vector<int64_t> ChordStretch::slotOffsets(int64_t count, int64_t span, int64_t beat) {
  std::vector<int64_t> offsets;
  if (count < 1) return offsets;
  // A bar is at most a few thousand ticks and holds a handful of slots; the
  // bounds keep odd values from a caller away from overflow and huge lists.
  count = std::min<int64_t>(count, 1 << 16);
  offsets.reserve(static_cast<size_t>(count));
  int64_t beats = span / std::max<int64_t>(beat, 1);
  bool raised = false;
  if (beats < 1 && count == 1) {
    beats = 1;
    raised = true;
  }
  if ((beats >= count && beats > 0) || raised) {
    for (int64_t i = 0; i < count; ++i) {
      const double at =
          static_cast<double>(beats) * static_cast<double>(i) / static_cast<double>(count);
      offsets.push_back(static_cast<int64_t>(std::round(at)) * beat);
    }
  } else {
    for (int64_t i = 0; i < count; ++i) {
      // span × i ÷ count without forming span × i, which could overflow.
      offsets.push_back((span / count) * i + (span % count) * i / count);
    }
  }
  return offsets;
}

}  // namespace tavrin
