#include "TavrinCore/guide/GuidePlan.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongPart.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

namespace {

std::string trimmed(const std::string& text) {
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t a = 0;
  size_t b = text.size();
  while (a < b && space(text[a])) ++a;
  while (b > a && space(text[b - 1])) --b;
  return text.substr(a, b - a);
}

// The first tick of the beat that holds a tick.
int64_t beatStartOf(const TempoMap& map, int64_t tick) {
  return tick - map.position(tick).tick;
}

}  // namespace

int64_t GuidePlan::cueTick(int64_t boundary, GuideLead lead, const TempoMap& map) {
  const int64_t t = std::max<int64_t>(boundary, 0);
  const MusicalPosition p = map.position(t);
  const int64_t beatStart = t - p.tick;
  const int64_t barStart = beatStart - (p.beat - 1) * p.ticksPerBeat;
  if (barStart < 1) return -1;  // no bar before the boundary's bar

  const Meter m = map.meter(barStart - 1);
  int64_t n = 0;
  switch (lead) {
    case GuideLead::bar:
      n = m.numerator;
      break;
    case GuideLead::halfBar:
      n = (m.numerator + 1) / 2;
      break;
    case GuideLead::twoBars: {
      const int64_t previousStart =
          barStart - m.numerator * (TempoMap::ticksPerWhole / m.denominator);
      // A missing bar before the song's first counts as a second bar of the
      // same meter, so the walk below runs into the start and gives no cue.
      n = m.numerator + (previousStart >= 1 ? map.meter(previousStart - 1).numerator : m.numerator);
      break;
    }
  }
  if (n < 1) return beatStart;
  int64_t c = beatStart;
  for (int64_t k = 0; k < n; ++k) {
    if (c < 1) return -1;
    c = beatStartOf(map, c - 1);
  }
  return c;
}

GuidePlan GuidePlan::make(const Song& song, GuideLead lead, const std::optional<std::string>& title,
                          std::optional<int64_t> endTick) {
  return make(song.tempoMap, song.parts, song.endTick, lead, title, endTick);
}

GuidePlan GuidePlan::make(const TempoMap& map, const std::vector<SongPart>& parts,
                          std::optional<int64_t> songEndTick, GuideLead lead,
                          const std::optional<std::string>& title, std::optional<int64_t> endTick) {
  GuidePlan plan;
  if (title) {
    std::string t = trimmed(*title);
    if (!t.empty()) plan.words.push_back(std::move(t));
  }
  const std::optional<int64_t> end = endTick ? endTick : songEndTick;
  std::set<int64_t> boundaries;
  if (end) boundaries.insert(*end);
  std::vector<std::string> spoken;
  spoken.reserve(parts.size());
  for (const auto& part : parts) {
    boundaries.insert(part.startTick);
    boundaries.insert(part.endTick);
    spoken.push_back(part.guideText());
    const std::string& word = spoken.back();
    if (!word.empty() && std::find(plan.words.begin(), plan.words.end(), word) == plan.words.end())
      plan.words.push_back(word);
  }
  for (int64_t b : boundaries) {
    const int64_t onset = cueTick(b, lead, map);
    if (onset == -1) continue;
    GuideCue cue;
    cue.onsetTick = onset;
    cue.boundaryTick = b;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].startTick == b && !spoken[i].empty()) {
        cue.text = spoken[i];
        break;
      }
    }
    cue.isSongEnd = end && b == *end;
    plan.cues.push_back(std::move(cue));
  }
  std::stable_sort(plan.cues.begin(), plan.cues.end(), [](const GuideCue& a, const GuideCue& b) {
    if (a.onsetTick != b.onsetTick) return a.onsetTick < b.onsetTick;
    return a.boundaryTick < b.boundaryTick;
  });
  return plan;
}

}  // namespace tavrin
