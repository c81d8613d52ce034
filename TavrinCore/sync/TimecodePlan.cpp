#include "TavrinCore/sync/TimecodePlan.h"

#include <algorithm>
#include <cmath>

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
