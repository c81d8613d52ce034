#include "TavrinCore/song/SongCoding.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "TavrinCore/song/Texts.h"

namespace tavrin::songcoding {

int64_t clampTick(int64_t tick) {
  return std::clamp(tick, -kTickLimit, kTickLimit);
}

int64_t clampCount(int64_t count) {
  return std::clamp(count, -kCountLimit, kCountLimit);
}

double clampSeconds(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  return std::clamp(seconds, -kSecondsLimit, kSecondsLimit);
}

double clampLevel(double db, double minDb, double maxDb) {
  if (std::isnan(db)) return 0;
  if (std::isinf(db)) return db > 0 ? maxDb : minDb;
  return std::min(db, maxDb);
}

double shapeLimit(double shape) {
  if (!std::isfinite(shape)) return 0;
  return std::clamp(shape, -1.0, 1.0);
}

double ringLimit(double ring) {
  if (!std::isfinite(ring)) return 0;
  return std::clamp(ring, 0.0, 1.0);
}

int64_t addTicks(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return sum;
}

Uuid uuid(const json::Reader& reader, std::string_view key) {
  return uuid(reader.at(key));
}

Uuid uuidOrRandom(const json::Reader& reader, std::string_view key) {
  auto found = optUuid(reader, key);
  return found ? *found : Uuid::random();
}

std::optional<int64_t> optTick(const json::Reader& reader, std::string_view key) {
  auto value = reader.optInteger(key);
  if (!value) return std::nullopt;
  return clampTick(*value);
}

int64_t tick(const json::Reader& reader, std::string_view key) {
  return clampTick(reader.integer(key));
}

}  // namespace tavrin::songcoding
