#include "TavrinCore/warp/TrackWarp.h"

#include <algorithm>

namespace tavrin {

TrackWarp TrackWarp::decode(const json::Reader& reader) {
  TrackWarp w;
  if (!reader.isObject()) return w;
  w.followsTempo = reader.lenientBoolean("followsTempo");
  w.transposes = reader.lenientBoolean("transposes");
  w.offsetSemitones =
      std::clamp<int64_t>(reader.lenientInteger("offsetSemitones").value_or(0), -24, 24);
  w.offsetCents = std::clamp<int64_t>(reader.lenientInteger("offsetCents").value_or(0), -50, 50);
  return w;
}

json::Value TrackWarp::encode() const {
  json::Value v = json::Value::object();
  if (followsTempo) v["followsTempo"] = *followsTempo;
  if (transposes) v["transposes"] = *transposes;
  if (offsetSemitones != 0) v["offsetSemitones"] = offsetSemitones;
  if (offsetCents != 0) v["offsetCents"] = offsetCents;
  return v;
}

std::optional<TrackWarp> TrackWarp::decodeOptional(const json::Reader& owner, const char* key) {
  if (!owner.has(key)) return std::nullopt;
  auto value = owner.at(key);
  if (!value.isObject()) return std::nullopt;  // unreadable: no warp, the owner still reads
  TrackWarp w = decode(value);
  if (w.isDefault()) return std::nullopt;
  return w;
}

}  // namespace tavrin
