#include "TavrinCore/osc/OSCValue.h"

#include <cmath>
#include <limits>

namespace tavrin {

namespace {
constexpr double kNtpUnixOffset = 2208988800.0;
constexpr double kTwo32 = 4294967296.0;
}  // namespace

OSCTimetag OSCTimetag::fromUnixTime(double seconds) {
  // Non-finite input has no time; it becomes "at once".
  if (!std::isfinite(seconds)) return immediate();
  const double t = seconds + kNtpUnixOffset;
  const double w = std::floor(t);
  uint64_t whole = 0;
  if (w > 0) whole = w >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(w);
  const double fraction = std::trunc((t - w) * kTwo32);
  const uint64_t frac = fraction >= kTwo32 ? 0xffffffffull : static_cast<uint64_t>(fraction);
  return OSCTimetag{(whole << 32) | frac};
}

double OSCTimetag::unixTime() const {
  return static_cast<double>(raw >> 32) + static_cast<double>(raw & 0xffffffffull) / kTwo32 -
         kNtpUnixOffset;
}

std::optional<int64_t> roundedOSCInteger(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double r = std::round(value);  // halves away from zero
  if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

char OSCValue::typeTag() const {
  switch (kind()) {
    case Kind::int32:
      return 'i';
    case Kind::float32:
      return 'f';
    case Kind::string:
      return 's';
    case Kind::blob:
      return 'b';
    case Kind::int64:
      return 'h';
    case Kind::double_:
      return 'd';
    case Kind::timetag:
      return 't';
    case Kind::boolean:
      return std::get<bool>(v_) ? 'T' : 'F';
    case Kind::nil:
      return 'N';
    case Kind::impulse:
      return 'I';
  }
  return 'N';
}

std::optional<int64_t> OSCValue::intValue() const {
  switch (kind()) {
    case Kind::int32:
      return std::get<int32_t>(v_);
    case Kind::float32:
      return roundedOSCInteger(static_cast<double>(std::get<float>(v_)));
    case Kind::int64:
      return std::get<int64_t>(v_);
    case Kind::double_:
      return roundedOSCInteger(std::get<double>(v_));
    case Kind::boolean:
      return std::get<bool>(v_) ? 1 : 0;
    default:
      return std::nullopt;
  }
}

std::optional<double> OSCValue::doubleValue() const {
  switch (kind()) {
    case Kind::int32:
      return std::get<int32_t>(v_);
    case Kind::float32:
      return static_cast<double>(std::get<float>(v_));
    case Kind::int64:
      return static_cast<double>(std::get<int64_t>(v_));
    case Kind::double_:
      return std::get<double>(v_);
    case Kind::boolean:
      return std::get<bool>(v_) ? 1.0 : 0.0;
    default:
      return std::nullopt;
  }
}

std::optional<bool> OSCValue::boolValue() const {
  switch (kind()) {
    case Kind::int32:
      return std::get<int32_t>(v_) != 0;
    case Kind::float32:
      return std::get<float>(v_) != 0.0f;  // NaN != 0 is true
    case Kind::int64:
      return std::get<int64_t>(v_) != 0;
    case Kind::double_:
      return std::get<double>(v_) != 0.0;
    case Kind::boolean:
      return std::get<bool>(v_);
    case Kind::nil:
      return false;
    case Kind::impulse:
      return true;
    default:
      return std::nullopt;
  }
}

const std::string* OSCValue::stringValue() const {
  if (auto* s = std::get_if<String>(&v_)) return &s->text;
  return nullptr;
}

const OSCBlob* OSCValue::blobValue() const {
  if (auto* b = std::get_if<Blob>(&v_)) return &b->bytes;
  return nullptr;
}

bool OSCValue::operator==(const OSCValue& other) const {
  // variant's == compares floats with ==, which already gives +0 == -0 and
  // NaN != NaN.
  return v_ == other.v_;
}

}  // namespace tavrin
