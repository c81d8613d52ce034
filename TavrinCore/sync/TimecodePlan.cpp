#include "TavrinCore/sync/TimecodePlan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <fmt/format.h>

#include "TavrinCore/sync/Texts.h"
#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/timebase/BarLines.h"
#include "TavrinCore/timebase/PartNames.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

using namespace timemath;

namespace {

// Seconds at a rate as whole frames, rounded up so that a stretch never ends
// before the last sound. A count that is not finite has no meaning: 0.
int64_t framesCeiling(double framesPerSecond, double seconds) {
  const double product = framesPerSecond * seconds;
  if (!std::isfinite(product)) return 0;
  return ceiledInt64(product);
}

// Receivers need about this long of running code before they lock.
constexpr double kLeastUniqueStartPreRoll = 2.0;

// 01:00:00:00 at a rate, where a show's code starts unless told otherwise.
int64_t oneHour(TimecodeRate rate) {
  for (const char* text : {"01:00:00:00", "01:00:00;00"}) {
    if (auto hour = Timecode::parse(text, rate)) return hour->frameCount();
  }
  return nominalFrames(rate) * 3600;
}

}  // namespace

const char* rawValue(TimecodePlan::Mode mode) {
  switch (mode) {
    case TimecodePlan::Mode::perSong:
      return "perSong";
    case TimecodePlan::Mode::uniqueStarts:
      return "uniqueStarts";
    case TimecodePlan::Mode::continuous:
      return "continuous";
  }
  return "perSong";
}

std::optional<TimecodePlan::Mode> timecodePlanMode(std::string_view raw) {
  for (auto mode : {TimecodePlan::Mode::perSong, TimecodePlan::Mode::uniqueStarts,
                    TimecodePlan::Mode::continuous}) {
    if (raw == rawValue(mode)) return mode;
  }
  return std::nullopt;
}

const char* label(TimecodePlan::Mode mode) {
  switch (mode) {
    case TimecodePlan::Mode::perSong:
      return texts::sync::kPlanPerSong;
    case TimecodePlan::Mode::uniqueStarts:
      return texts::sync::kPlanUniqueStarts;
    case TimecodePlan::Mode::continuous:
      return texts::sync::kPlanContinuous;
  }
  return texts::sync::kPlanPerSong;
}

int64_t TimecodePlan::Stretch::firstFrame() const {
  return saturatingSub(originFrames, preRollFrames);
}

int64_t TimecodePlan::Stretch::endFrame() const {
  return saturatingAdd(originFrames, lengthFrames);
}

bool TimecodePlan::Stretch::contains(int64_t frame) const {
  return firstFrame() <= frame && frame < endFrame();
}

TimecodePlan::Stretch TimecodePlan::stretch(int64_t entry, const TimecodeDomain& domain,
                                            const std::vector<SongFacts>& facts) const {
  Stretch out;
  out.entry = entry;
  out.originFrames = domain.originFrames;
  out.rate = domain.rate;
  // Callers pair entries with facts; an index outside them has no song.
  if (entry < 0 || static_cast<uint64_t>(entry) >= facts.size()) return out;
  const SongFacts& song = facts[static_cast<size_t>(entry)];
  const double fps = framesPerSecond(domain.rate);
  out.lengthFrames = framesCeiling(fps, song.seconds);
  double preRoll = song.countInSeconds;
  if (mode == Mode::uniqueStarts && preRoll <= kLeastUniqueStartPreRoll)
    preRoll = kLeastUniqueStartPreRoll;
  out.preRollFrames = framesCeiling(fps, preRoll);
  return out;
}

double TimecodePlan::SongFacts::overlap(const std::optional<CrossfadeLength>& length) const {
  // A fixed rate: the overlap of a song must not depend on the device.
  constexpr double rate = 48000;
  if (!length) return 0;
  const int64_t end = roundedInt64(seconds * rate);
  if (end < 1) return 0;
  int64_t start = 0;
  switch (length->kind) {
    case CrossfadeLength::Kind::bars: {
      if (length->count < 1) return 0;
      const int64_t last = BarLines::indexAtOrAfter(playedMap, end, rate);
      start = playedMap.tickAtBarIndex(std::max<int64_t>(saturatingSub(last, length->count), 0));
      break;
    }
    case CrossfadeLength::Kind::beats:
      if (length->count < 1) return 0;
      start = BarLines::beatsBack(playedMap, BarLines::beatTickAtOrAfter(playedMap, end, rate),
                                  length->count);
      break;
    case CrossfadeLength::Kind::fromPart: {
      const auto i = PartNames::earliestNamed(length->part, parts);
      if (!i) return 0;
      start = std::max<int64_t>(parts[*i].startTick, 0);
      break;
    }
  }
  const int64_t startFrame = std::max<int64_t>(roundedInt64(playedMap.seconds(start) * rate), 0);
  if (startFrame >= end) return 0;
  return static_cast<double>(end - startFrame) / rate;
}

namespace {

// The label with its frames held to the rate's highest, moved to frame 2
// where drop-frame has no such label.
Timecode fitted(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames,
                TimecodeRate rate) {
  Timecode label{hours, minutes, seconds, std::min(frames, nominalFrames(rate) - 1), rate};
  if (!label.isValid()) label.frames = 2;
  return label;
}

constexpr double kDaySeconds = 86400;

}  // namespace

TimecodePlan TimecodePlan::make(Mode mode, int64_t spacingMinutes, TimecodeRate rate,
                                std::optional<int64_t> startFrames) {
  TimecodePlan plan;
  plan.mode = mode;
  plan.rate = rate;
  plan.spacingMinutes =
      std::find(spacings.begin(), spacings.end(), spacingMinutes) != spacings.end() ? spacingMinutes
                                                                                    : 60;
  plan.startFrames = startFrames ? *startFrames : oneHour(rate);
  return plan;
}

Timecode TimecodePlan::start() const {
  return Timecode::fromFrameCount(startFrames, rate);
}

TimecodePlan TimecodePlan::with(TimecodeRate newRate) const {
  const Timecode old = start();
  TimecodePlan plan = *this;
  plan.rate = newRate;
  plan.startFrames = fitted(old.hours, old.minutes, old.seconds, old.frames, newRate).frameCount();
  return plan;
}

std::string TimecodePlan::spacingLabel(int64_t minutes) {
  if (minutes == 60) return texts::sync::kSpacingHour;
  return fmt::format(fmt::runtime(texts::sync::kSpacingMinutes), minutes);
}

std::string TimecodePlan::label() const {
  if (mode != Mode::uniqueStarts) return tavrin::label(mode);
  return fmt::format(fmt::runtime(texts::sync::kPlanWithSpacing), tavrin::label(mode),
                     spacingLabel(spacingMinutes));
}

std::vector<TimecodeDomain> TimecodePlan::domains(const std::vector<SongFacts>& facts) const {
  std::vector<TimecodeDomain> out;
  out.reserve(facts.size());
  const Timecode first = start();
  const double fps = framesPerSecond(rate);
  double running = 0;
  for (size_t i = 0; i < facts.size(); ++i) {
    switch (mode) {
      case Mode::perSong:
        out.push_back(facts[i].own);
        break;
      case Mode::uniqueStarts: {
        // Spacing is at most an hour and a show holds tens of songs, but a
        // huge count must not overflow: the minutes wrap at a day anyway.
        const int64_t step = static_cast<int64_t>(i % 1440) * spacingMinutes;
        const int64_t minutes = (first.hours * 60 + first.minutes + step) % 1440;
        const Timecode label =
            fitted(minutes / 60, minutes % 60, first.seconds, first.frames, rate);
        out.push_back({rate, label.frameCount()});
        break;
      }
      case Mode::continuous: {
        if (i > 0) {
          running += facts[i - 1].seconds - facts[i - 1].overlapSeconds + facts[i].countInSeconds;
        }
        const double frames = running * fps;
        out.push_back(
            {rate, saturatingAdd(startFrames, std::isfinite(frames) ? roundedInt64(frames) : 0)});
        break;
      }
    }
  }
  return out;
}

std::vector<TimecodePlan::Stretch> TimecodePlan::stretches(
    const std::vector<SongFacts>& facts) const {
  const auto all = domains(facts);
  std::vector<Stretch> out;
  out.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i)
    out.push_back(stretch(static_cast<int64_t>(i), all[i], facts));
  return out;
}

std::vector<TimecodePlan::Issue> TimecodePlan::issues(const std::vector<SongFacts>& facts) const {
  std::vector<Issue> out;
  const auto spans = stretches(facts);
  const size_t n = spans.size();
  std::vector<double> from(n), to(n);
  for (size_t k = 0; k < n; ++k) {
    const double fps = framesPerSecond(spans[k].rate);
    from[k] = static_cast<double>(spans[k].firstFrame()) / fps;
    to[k] = static_cast<double>(std::max(spans[k].endFrame(), spans[k].firstFrame())) / fps;
  }

  if (mode == Mode::perSong) {
    // Entries whose spans overlap, joined through one another.
    std::vector<size_t> parent(n);
    std::iota(parent.begin(), parent.end(), size_t{0});
    const auto root = [&](size_t x) {
      while (parent[x] != x) x = parent[x] = parent[parent[x]];
      return x;
    };
    std::vector<bool> collides(n, false);
    for (size_t j = 0; j < n; ++j) {
      for (size_t k = j + 1; k < n; ++k) {
        if (from[j] < to[k] && from[k] < to[j]) {
          collides[j] = collides[k] = true;
          const size_t a = root(j), b = root(k);
          parent[std::max(a, b)] = std::min(a, b);
        }
      }
    }
    // Each group's root is its lowest entry, so groups come out in the order
    // of their lowest index.
    for (size_t r = 0; r < n; ++r) {
      if (root(r) != r || !collides[r]) continue;
      Issue issue;
      issue.kind = Issue::Kind::collision;
      for (size_t k = r; k < n; ++k)
        if (root(k) == r) issue.entries.push_back(static_cast<int64_t>(k));
      out.push_back(std::move(issue));
    }
    return out;
  }

  if (mode == Mode::uniqueStarts) {
    const double spacingSeconds = static_cast<double>(spacingMinutes) * 60;
    for (size_t i = 0; i + 1 < n; ++i) {
      const double length = facts[i].seconds + facts[i + 1].countInSeconds;
      if (length > spacingSeconds) {
        Issue issue;
        issue.kind = Issue::Kind::tooLong;
        issue.entry = static_cast<int64_t>(i);
        issue.seconds = length;
        issue.spacingSeconds = spacingSeconds;
        out.push_back(std::move(issue));
      }
    }
    const Timecode first = start();
    for (size_t i = 0; i < n; ++i) {
      const int64_t minutes = saturatingAdd(first.hours * 60 + first.minutes,
                                            saturatingMul(static_cast<int64_t>(i), spacingMinutes));
      if (minutes > 1439 || to[i] > kDaySeconds) {
        Issue issue;
        issue.kind = Issue::Kind::pastMidnight;
        issue.entry = static_cast<int64_t>(i);
        out.push_back(std::move(issue));
        break;
      }
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      if (to[i] > kDaySeconds) {
        Issue issue;
        issue.kind = Issue::Kind::pastMidnight;
        issue.entry = static_cast<int64_t>(i);
        out.push_back(std::move(issue));
        break;
      }
    }
  }

  Issue differs;
  differs.kind = Issue::Kind::rateDiffers;
  for (size_t i = 0; i < facts.size(); ++i)
    if (facts[i].own.rate != rate) differs.entries.push_back(static_cast<int64_t>(i));
  if (!differs.entries.empty()) out.push_back(std::move(differs));
  return out;
}

TimecodePlan TimecodePlan::decode(const json::Reader& reader) {
  TimecodePlan plan;
  if (!reader.isObject()) return plan;
  if (auto raw = reader.lenientString("mode")) {
    if (auto mode = timecodePlanMode(*raw)) plan.mode = *mode;
  }
  if (auto spacing = reader.lenientInteger("spacing")) {
    if (std::find(spacings.begin(), spacings.end(), *spacing) != spacings.end())
      plan.spacingMinutes = *spacing;
  }
  if (auto raw = reader.lenientString("rate")) {
    if (auto rate = timecodeRate(*raw)) plan.rate = *rate;
  }
  plan.startFrames = oneHour(plan.rate);
  if (auto text = reader.lenientString("start")) {
    if (auto start = Timecode::parse(*text, plan.rate)) plan.startFrames = start->frameCount();
  }
  return plan;
}

json::Value TimecodePlan::encode() const {
  return {{"mode", rawValue(mode)},
          {"rate", tavrin::rawValue(rate)},
          {"spacing", spacingMinutes},
          {"start", Timecode::fromFrameCount(startFrames, rate).formatted()}};
}

}  // namespace tavrin
