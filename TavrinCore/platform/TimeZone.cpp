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
  fields.tm_isdst = -1;
  errno = 0;
  const std::time_t t = ::mktime(&fields);
  if (t == -1 && errno != 0) return std::nullopt;
  return t;
}

}  // namespace tavrin
