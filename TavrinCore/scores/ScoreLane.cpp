#include "TavrinCore/scores/ScoreLane.h"

#include <algorithm>

#include "TavrinCore/platform/JsonUuid.h"
#include "TavrinCore/platform/Text.h"

namespace tavrin {

namespace {

void sortAnchors(std::vector<MeasureAnchor>& anchors) {
  std::stable_sort(
      anchors.begin(), anchors.end(),
      [](const MeasureAnchor& a, const MeasureAnchor& b) { return a.measure < b.measure; });
}

constexpr const char* kCorrectionLists[] = {"numbers", "counts", "added", "removed"};

// Corrections count only when one of their lists holds something.
bool hasCorrections(const json::Value& value) {
  if (!value.is_object()) return false;
  for (const char* key : kCorrectionLists) {
    const auto it = value.find(key);
    if (it != value.end() && it->is_array() && !it->empty()) return true;
  }
  return false;
}

}  // namespace

MeasureAnchor MeasureAnchor::decode(const json::Reader& reader) {
  return {reader.integer("measure"), reader.integer("tick")};
}

json::Value MeasureAnchor::encode() const {
  json::Value v = json::Value::object();
  v["measure"] = measure;
  v["tick"] = tick;
  return v;
}

ScoreLane::ScoreLane(Uuid id, std::string name, std::string file, std::vector<std::string> parts,
                     int64_t startTick, std::vector<MeasureAnchor> anchors,
                     std::optional<Uuid> trackID, std::optional<json::Value> pdfCorrections)
    : id(id),
      name(std::move(name)),
      file(std::move(file)),
      parts(std::move(parts)),
      startTick(startTick),
      anchors(std::move(anchors)),
      trackID(trackID),
      pdfCorrections(std::move(pdfCorrections)) {
  sortAnchors(this->anchors);
}

void ScoreLane::setAnchors(std::vector<MeasureAnchor> newAnchors) {
  anchors = std::move(newAnchors);
  sortAnchors(anchors);
}

bool ScoreLane::isPDF() const {
  return text::lower(file).ends_with(".pdf");
}

ScoreLane ScoreLane::decode(const json::Reader& reader) {
  reader.expectObject();
  ScoreLane lane;
  lane.id = json::optUuid(reader, "id").value_or(Uuid::random());
  lane.name = reader.optString("name").value_or("");
  lane.file = reader.optString("file").value_or("");
  if (auto list = reader.optArray("parts"))
    for (const auto& p : *list) lane.parts.push_back(p.asString());
  lane.startTick = reader.optInteger("startTick").value_or(0);
  if (auto list = reader.optArray("anchors")) {
    std::vector<MeasureAnchor> anchors;
    for (const auto& a : *list) anchors.push_back(MeasureAnchor::decode(a));
    lane.setAnchors(std::move(anchors));
  }
  lane.trackID = json::optUuid(reader, "track");
  if (reader.has("pdfCorrections")) {
    const json::Value& raw = reader.object("pdfCorrections").raw();
    if (hasCorrections(raw)) lane.pdfCorrections = raw;
  }
  return lane;
}

json::Value ScoreLane::encode() const {
  json::Value v = json::Value::object();
  v["id"] = id.string();
  v["name"] = name;
  v["file"] = file;
  if (!parts.empty()) v["parts"] = parts;
  if (startTick != 0) v["startTick"] = startTick;
  if (!anchors.empty()) {
    json::Value list = json::Value::array();
    for (const auto& a : anchors) list.push_back(a.encode());
    v["anchors"] = std::move(list);
  }
  if (trackID) v["track"] = trackID->string();
  if (pdfCorrections && hasCorrections(*pdfCorrections)) v["pdfCorrections"] = *pdfCorrections;
  return v;
}

}  // namespace tavrin
