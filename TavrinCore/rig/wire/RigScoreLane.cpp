#include "TavrinCore/rig/wire/RigScoreLane.h"

#include <fmt/format.h>

#include <algorithm>

#include "TavrinCore/rig/wire/RigJson.h"
#include "TavrinCore/rig/wire/ScoreBlob.h"

namespace tavrin {

RigScoreLane::Kind RigScoreLane::kindOf(const std::string& file) {
  std::string lower = file;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return lower.ends_with(".pdf") ? Kind::pdf : Kind::musicXML;
}

RigScoreLane RigScoreLane::make(ScoreLane lane, uint32_t hash, int64_t chunkCount,
                                std::optional<std::string> error, std::optional<Kind> kind) {
  const Kind k = kind.value_or(kindOf(lane.file));
  return {std::move(lane), hash, chunkCount, std::move(error), k};
}

RigScoreLane RigScoreLane::decode(const json::Reader& r) {
  RigScoreLane l;
  l.lane = ScoreLane::decode(r.object("lane"));
  l.hash = r.has("hash") ? rigjson::unsigned32(r, "hash") : 0;
  // A chunk count sizes what a satellite asks for and assembles: held to what
  // a blob can have.
  l.chunkCount =
      std::clamp<int64_t>(r.optInteger("chunkCount").value_or(0), 0, ScoreBlob::kMaxChunks);
  l.error = r.optString("error");
  if (auto kind = r.optString("kind")) {
    if (*kind == "xml")
      l.kind = Kind::musicXML;
    else if (*kind == "pdf")
      l.kind = Kind::pdf;
    else
      r.at("kind").fail(fmt::format("\"{}\" is not a score kind", *kind));
  } else {
    l.kind = kindOf(l.lane.file);
  }
  return l;
}

json::Value RigScoreLane::encode() const {
  json::Value v = json::Value::object();
  v["lane"] = lane.encode();
  v["hash"] = hash;
  v["chunkCount"] = chunkCount;
  if (error) v["error"] = *error;
  v["kind"] = kind == Kind::pdf ? "pdf" : "xml";
  return v;
}

}  // namespace tavrin
