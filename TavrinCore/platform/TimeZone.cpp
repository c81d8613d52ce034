#include "TavrinCore/platform/TimeZone.h"

#include <cerrno>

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
