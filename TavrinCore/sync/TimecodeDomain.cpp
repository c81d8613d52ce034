#include "TavrinCore/sync/TimecodeDomain.h"

#include <fmt/format.h>

#include "TavrinCore/sync/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

using namespace timemath;
namespace T = texts::sync;

TimecodeDomain TimecodeDomain::fromOrigin(TimecodeRate rate, const Timecode& origin) {
  return {rate, origin.frameCount()};
}

Timecode TimecodeDomain::origin() const {
  return Timecode::fromFrameCount(originFrames, rate);
}

int64_t TimecodeDomain::frameCount(double seconds) const {
  // Not-a-number counts as song time zero; huge times saturate.
  const int64_t elapsed = flooredInt64(seconds * framesPerSecond(rate) + 0.000001);
  const int64_t count = saturatingAdd(originFrames, elapsed);
  return count < 0 ? 0 : count;
}

double TimecodeDomain::exactFrames(double seconds) const {
  return seconds * framesPerSecond(rate);
}

double TimecodeDomain::seconds(int64_t frameCount) const {
  return static_cast<double>(saturatingSub(frameCount, originFrames)) / framesPerSecond(rate);
}

Timecode TimecodeDomain::timecode(double seconds) const {
  return Timecode::fromFrameCount(frameCount(seconds), rate);
}

double TimecodeDomain::seconds(const Timecode& timecode) const {
  return seconds(timecode.frameCount());
}

TimecodeDomain TimecodeDomain::decode(const json::Reader& reader) {
  reader.expectObject();
  const json::Reader rateReader = reader.at("rate");
  const std::string raw = rateReader.asString();
  const auto rate = timecodeRate(raw);
  if (!rate) rateReader.fail(fmt::format(fmt::runtime(T::kUnknownRate), raw));
  const json::Reader originReader = reader.at("origin");
  const std::string text = originReader.asString();
  // A parsed origin is a valid timecode of at most a day, so its frame count
  // stays far inside 64 bits.
  const auto origin = Timecode::parse(text, *rate);
  if (!origin) originReader.fail(fmt::format(fmt::runtime(T::kInvalidOrigin), text, label(*rate)));
  return {*rate, origin->frameCount()};
}

json::Value TimecodeDomain::encode() const {
  return {{"origin", origin().formatted()}, {"rate", rawValue(rate)}};
}

}  // namespace tavrin
