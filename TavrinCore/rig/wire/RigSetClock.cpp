#include "TavrinCore/rig/wire/RigSetClock.h"

#include <cmath>

namespace tavrin {

namespace {

double finiteOrZero(double v) {
  return std::isfinite(v) ? v : 0;
}

}  // namespace

SetClockReadout SetClock::readout(const std::optional<RigPosition>& position,
                                  const std::optional<RigSetlistInfo>& setlist, std::time_t now,
                                  const TimeZone& calendar) {
  const std::optional<int64_t> curfew = setlist ? setlist->curfewMinute : std::nullopt;
  if (!position) return readout(now, std::nullopt, std::nullopt, std::nullopt, curfew, calendar);

  std::optional<double> sinceStart;
  // Host times come from the network: a start at or below 0 is no start, and
  // with a positive start the difference cannot overflow.
  if (position->setStartHostNs > 0 && position->rigHostNs >= position->setStartHostNs) {
    sinceStart = static_cast<double>(position->rigHostNs - position->setStartHostNs) / 1e9;
  }
  double songLeft = finiteOrZero(position->endSeconds - position->seconds);
  if (songLeft < 0) songLeft = 0;
  double later = 0;
  if (setlist && position->songIndex >= 0) {
    const auto first = static_cast<size_t>(position->songIndex) + 1;
    for (size_t i = first; i < setlist->entries.size(); ++i) {
      const double s = finiteOrZero(setlist->entries[i].seconds);
      if (s > 0) later += s;
    }
  }
  return readout(now, sinceStart, songLeft, later, curfew, calendar);
}

}  // namespace tavrin
