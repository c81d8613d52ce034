#include "TavrinCore/song/SongPart.h"

#include <cctype>

#include "TavrinCore/song/SongCoding.h"

namespace tavrin {

using namespace songcoding;

std::string SongPart::guideText() const {
  std::string_view text = spoken ? *spoken : name;
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::optional<PartEnd> SongPart::effectiveAtEnd(const std::vector<SongPart>& parts) const {
  if (!atEnd) return std::nullopt;
  auto target = atEnd->targetPart();
  if (!target) return atEnd;
  if (*target == id) return std::nullopt;
  for (const auto& p : parts) {
    if (p.id != *target) continue;
    if (p.startTick == endTick) return std::nullopt;
    return atEnd;
  }
  return std::nullopt;
}

SongPart SongPart::decode(const json::Reader& reader) {
  SongPart p;
  p.id = uuidOrRandom(reader, "id");
  p.name = reader.optString("name").value_or("");
  p.startTick = tick(reader, "startTick");
  p.endTick = optTick(reader, "endTick").value_or(p.startTick);
  if (auto atEnd = reader.find("atEnd")) {
    try {
      p.atEnd = PartEnd::decode(*atEnd);
    } catch (const Error&) {
      // A part end that cannot be read leaves the part without one; the part
      // itself, and the song, still read.
    }
  }
  p.spoken = reader.optString("spoken");
  return p;
}

json::Value SongPart::encode() const {
  json::Value v = json::Value::object();
  v["id"] = id.string();
  v["name"] = name;
  v["startTick"] = startTick;
  v["endTick"] = endTick;
  if (atEnd) v["atEnd"] = atEnd->encode();
  if (spoken) v["spoken"] = *spoken;
  return v;
}

}  // namespace tavrin
