#include "TavrinCore/setlist/CrossfadeLength.h"

#include <algorithm>

#include "TavrinCore/setlist/Texts.h"

namespace tavrin {

CrossfadeLength CrossfadeLength::decode(const json::Reader& r) {
  r.expectObject();
  if (auto n = r.optInteger("bars")) return bars(std::clamp<int64_t>(*n, 1, 64));
  if (auto n = r.optInteger("beats")) return beats(std::clamp<int64_t>(*n, 1, 256));
  if (auto name = r.optString("part")) return fromPart(*name);
  r.fail(texts::setlist::kCrossfadeShape);
}

json::Value CrossfadeLength::encode() const {
  json::Value v = json::Value::object();
  switch (kind) {
    case Kind::bars:
      v["bars"] = count;
      break;
    case Kind::beats:
      v["beats"] = count;
      break;
    case Kind::fromPart:
      v["part"] = part;
      break;
  }
  return v;
}

}  // namespace tavrin
