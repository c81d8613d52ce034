#include "TavrinCore/platform/TimeZone.h"

#include <cerrno>

#include <date/date.h>

namespace tavrin {

std::optional<std::tm> TimeZone::fields(std::time_t moment) const {
  std::tm out{};
  if (fixedOffsetSeconds) {
    const std::time_t shifted = moment + *fixedOffsetSeconds;
    if (!::gmtime_r(&shifted, &out)) return std::nullopt;
  } else if (!::localtime_r(&moment, &out)) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::time_t> TimeZone::moment(std::tm fields) const {
  // timegm rolls impossible fields over (31 February becomes 3 March), which
  // would make a name that no clock ever wrote stand for another moment.
  const date::year_month_day day{date::year{fields.tm_year + 1900},
                                 date::month{static_cast<unsigned>(fields.tm_mon + 1)},
                                 date::day{static_cast<unsigned>(fields.tm_mday)}};
  if (fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1 || !day.ok() ||
      fields.tm_hour < 0 || fields.tm_hour > 23 || fields.tm_min < 0 || fields.tm_min > 59 ||
      fields.tm_sec < 0 || fields.tm_sec > 59)
    return std::nullopt;
  if (fixedOffsetSeconds) {
    errno = 0;
    const std::time_t t = ::timegm(&fields);
    if (t == -1 && errno != 0) return std::nullopt;
    return t - *fixedOffsetSeconds;
  }
  // Local time: the UTC reading of the fields, moved by the zone's offset at
  // that moment (mktime would re-read the zone file on every call).
  errno = 0;
  const std::time_t asUtc = ::timegm(&fields);
  if (asUtc == -1 && errno != 0) return std::nullopt;
  std::tm local{};
  if (!::localtime_r(&asUtc, &local)) return std::nullopt;
  std::time_t t = asUtc - local.tm_gmtoff;
  // Near a change of offset the moment may lie on the other side of it.
  if (::localtime_r(&t, &local) && asUtc - local.tm_gmtoff != t) t = asUtc - local.tm_gmtoff;
  return t;
}

}  // namespace tavrin
