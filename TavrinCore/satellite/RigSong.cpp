#include "TavrinCore/satellite/RigSong.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/rig/wire/ScoreBlob.h"
#include "TavrinCore/song/SongPart.h"

namespace tavrin {
namespace {

double finiteOrZero(double v) {
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace

std::optional<int> RigSong::part(int64_t tick) const {
  // Parts run in order and do not overlap: the last one starting at or before
  // the tick is the only candidate.
  auto after = std::upper_bound(parts.begin(), parts.end(), tick,
                                [](int64_t t, const RigSongPart& p) { return t < p.startTick; });
  if (after == parts.begin()) return std::nullopt;
  const auto at = std::prev(after);
  if (tick >= at->endTick) return std::nullopt;
  return static_cast<int>(at - parts.begin());
}

const RigScoreLane* RigSong::scoreLane(const Uuid& laneID) const {
  for (const auto& l : scoreLanes)
    if (l.lane.id == laneID) return &l;
  return nullptr;
}

RigScoreLane::Kind RigScoreLane::kindOf(const ScoreLane& lane) {
  std::string lower = lane.file;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.ends_with(".pdf") ? Kind::pdf : Kind::musicXML;
}

RigScoreLane RigScoreLane::decode(const json::Reader& r) {
  RigScoreLane out;
  out.lane = ScoreLane::decode(r.at("lane"));
  out.hash = static_cast<uint32_t>(static_cast<uint64_t>(r.lenientInteger("hash").value_or(0)));
  // A chunk count sizes what the client asks for: held to what a blob can have.
  out.chunkCount =
      std::clamp<int64_t>(r.lenientInteger("chunkCount").value_or(0), 0, ScoreBlob::kMaxChunks);
  out.error = r.optString("error");
  if (auto kind = r.optString("kind")) {
    if (*kind == "xml")
      out.kind = Kind::musicXML;
    else if (*kind == "pdf")
      out.kind = Kind::pdf;
    else
      throw Error("RigScoreLane: unknown kind \"" + *kind + "\"");
  } else {
    out.kind = kindOf(out.lane);
  }
  return out;
}

RigSong RigSong::decode(const json::Reader& r) {
  r.expectObject();
  RigSong s;
  auto id = Uuid::parse(r.string("id"));
  if (!id) throw Error("RigSong: \"id\" is not a UUID");
  s.id = *id;
  s.name = r.string("name");
  s.tempoMap = TempoMap::decode(r.at("tempoMap"));
  s.timecode = TimecodeDomain::decode(r.at("timecode"));
  s.endSeconds = finiteOrZero(r.number("endSeconds"));
  s.lengthSeconds = finiteOrZero(r.number("lengthSeconds"));
  s.index = static_cast<int32_t>(
      std::clamp<int64_t>(r.lenientInteger("index").value_or(-1), INT32_MIN, INT32_MAX));
  s.revision =
      static_cast<uint32_t>(static_cast<uint64_t>(r.lenientInteger("revision").value_or(0)));
  if (auto parts = r.optArray("parts")) {
    for (const auto& p : *parts) {
      SongPart part = SongPart::decode(p);
      s.parts.push_back({part.name, part.startTick, part.endTick});
    }
    // The reading looks parts up by their start; keep them in that order.
    std::stable_sort(
        s.parts.begin(), s.parts.end(),
        [](const RigSongPart& a, const RigSongPart& b) { return a.startTick < b.startTick; });
  }
  if (auto lanes = r.optArray("scoreLanes"))
    for (const auto& l : *lanes) s.scoreLanes.push_back(RigScoreLane::decode(l));
  s.key = r.optString("key");
  s.transposition = static_cast<int32_t>(
      std::clamp<int64_t>(r.lenientInteger("transposition").value_or(0), -24, 24));
  return s;
}

}  // namespace tavrin
