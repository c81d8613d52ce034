#include "TavrinCore/song/SongView.h"

#include <cmath>

#include "TavrinCore/song/SongCoding.h"

namespace tavrin {

namespace {

std::vector<std::string> strings(const std::vector<json::Reader>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const auto& i : items) out.push_back(i.asString());
  return out;
}

}  // namespace

SongView SongView::decode(const json::Reader& reader) {
  SongView view;
  if (auto folded = reader.optArray("folded"))
    for (const auto& f : *folded) view.folded.push_back(songcoding::uuid(f));
  if (auto heights = reader.optObject("heights")) {
    for (auto it = heights->raw().begin(); it != heights->raw().end(); ++it) {
      const double h = json::Reader(it.value(), heights->path() + "." + it.key()).asDouble();
      // Heights are points on screen; an endless value could not be written back.
      view.heights[it.key()] = std::isfinite(h) ? h : 0;
    }
  }
  if (auto order = reader.optArray("masterOrder")) view.masterOrder = strings(*order);
  view.masterCollapsed = reader.optBoolean("masterCollapsed").value_or(false);
  if (auto hidden = reader.optArray("hiddenMasterRows")) view.hiddenMasterRows = strings(*hidden);
  view.hideEmptyMasterRows = reader.optBoolean("hideEmptyMasterRows").value_or(false);
  return view;
}

json::Value SongView::encode() const {
  json::Value v = json::Value::object();
  if (!folded.empty()) {
    json::Value list = json::Value::array();
    for (const auto& id : folded) list.push_back(id.string());
    v["folded"] = std::move(list);
  }
  if (!heights.empty()) v["heights"] = heights;
  if (masterOrder) v["masterOrder"] = *masterOrder;
  if (masterCollapsed) v["masterCollapsed"] = true;
  if (!hiddenMasterRows.empty()) v["hiddenMasterRows"] = hiddenMasterRows;
  if (hideEmptyMasterRows) v["hideEmptyMasterRows"] = true;
  return v;
}

}  // namespace tavrin
