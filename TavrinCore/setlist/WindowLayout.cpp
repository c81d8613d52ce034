#include "TavrinCore/setlist/WindowLayout.h"

namespace tavrin {

namespace {

std::vector<std::string> lenientStrings(const json::Reader& r, const char* key) {
  if (!r.has(key)) return {};
  const json::Value& v = r.raw()[key];
  if (!v.is_array()) return {};
  std::vector<std::string> out;
  for (const auto& item : v) {
    if (!item.is_string()) return {};  // not a list of texts: the default
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

const std::vector<std::string>& WindowLayout::shippedNames() {
  static const std::vector<std::string> names{"Show", "DJ", "Edit"};
  return names;
}

bool WindowLayout::isShipped(std::string_view name) {
  for (const auto& shipped : shippedNames())
    if (name == shipped) return true;
  return false;
}

const char* WindowLayout::text(Strip s) {
  return s == Strip::compact ? "compact" : "full";
}

const char* WindowLayout::text(StagePage p) {
  return p == StagePage::dj ? "dj" : "show";
}

std::optional<WindowLayout::Strip> WindowLayout::stripFrom(std::string_view t) {
  if (t == "compact") return Strip::compact;
  if (t == "full") return Strip::full;
  return std::nullopt;
}

std::optional<WindowLayout::StagePage> WindowLayout::stagePageFrom(std::string_view t) {
  if (t == "show") return StagePage::show;
  if (t == "dj") return StagePage::dj;
  return std::nullopt;
}

WindowLayout WindowLayout::decode(const json::Reader& r) {
  WindowLayout layout;
  layout.name = r.string("name");
  layout.inspectors = r.lenientBoolean("inspectors").value_or(true);
  layout.sections = lenientStrings(r, "sections");
  layout.folds = lenientStrings(r, "folds");
  layout.lists = r.lenientBoolean("lists").value_or(true);
  layout.list = r.lenientString("list").value_or("");
  layout.bottom = r.lenientBoolean("bottom").value_or(false);
  layout.bottomPane = r.lenientString("bottomPane").value_or("");
  layout.bar = r.lenientString("bar").value_or("");
  layout.strip = r.lenientString("strip").value_or("") == "compact" ? Strip::compact : Strip::full;
  layout.stage = r.lenientString("stage").value_or("") == "dj" ? StagePage::dj : StagePage::show;
  return layout;
}

json::Value WindowLayout::encode() const {
  json::Value v = json::Value::object();
  v["name"] = name;
  v["inspectors"] = inspectors;
  v["sections"] = sections;
  v["folds"] = folds;
  v["lists"] = lists;
  v["list"] = list;
  v["bottom"] = bottom;
  v["bottomPane"] = bottomPane;
  v["bar"] = bar;
  v["strip"] = text(strip);
  v["stage"] = text(stage);
  return v;
}

}  // namespace tavrin
