#include "TavrinCore/song/OutputRouting.h"

#include <algorithm>

#include "TavrinCore/song/SongCoding.h"
#include "TavrinCore/song/Texts.h"

namespace tavrin {

namespace {
// Audio interfaces have at most a few hundred outputs; the cap keeps
// first + count from overflowing wherever the routing is resolved.
constexpr int64_t kMaxChannel = 65'536;
}  // namespace

OutputRouting OutputRouting::decode(const json::Reader& reader) {
  const bool inherit = reader.has("inherit");
  const bool device = reader.has("deviceChannels");
  if (inherit == device) reader.fail(texts::song::kRoutingKeys);
  if (inherit) {
    reader.object("inherit");  // must be an object; its contents are ignored
    return OutputRouting::inherit();
  }
  auto channels = reader.object("deviceChannels");
  return deviceChannels(std::clamp<int64_t>(channels.integer("first"), 0, kMaxChannel),
                        std::clamp<int64_t>(channels.integer("count"), 0, kMaxChannel));
}

json::Value OutputRouting::encode() const {
  json::Value v = json::Value::object();
  if (auto* d = channels()) {
    v["deviceChannels"] = {{"first", d->first}, {"count", d->count}};
  } else {
    v["inherit"] = json::Value::object();
  }
  return v;
}

}  // namespace tavrin
